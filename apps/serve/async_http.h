// The web host's network side: connections served asynchronously with Boost.Beast on one
// network thread, so that a connection holds no thread while it waits. It knows the routes only
// through a RouteTable: it finds a request's route there and runs its handler where the entry
// says, and it holds the answers that routes ask to give later (HttpWait).
//
// Kept apart from the routes because Boost.Asio and the standalone Asio the component host
// uses cannot be in one translation unit; this header includes neither.
//
// [X] Every input is bounded while it is read: the request target (kMaxTargetBytes, 414), one
//     header line (kMaxHeaderLineBytes, 400), the header lines together (kMaxHeaderLines and
//     kMaxHeaderBytes, 431), and the body whatever its framing, chunked included
//     (kMaxBodyBytes, 413). A refused request's connection is closed after the answer.
// [X] Message framing: a Transfer-Encoding other than exactly "chunked" (one coding, any letter
//     case) is refused (400), and so is one beside a Content-Length; the connection is closed
//     after the answer, as where its body ends cannot be trusted.
// [X] A request's head, its body and an answer's head have kIdleSeconds to go through, each
//     piece of an answer's body kAnswerIdleSeconds, and a connection kIdleSeconds between
//     requests; a peer slower than that is dropped.
// [X] A waiting answer (the events long poll) is a timer, not a thread; at most
//     kMaxWaitingPolls wait at once, past that the route's stand-in answer goes at once; a wait
//     whose peer leaves frees its place at once. At most kMaxConnections are open; past that
//     new ones are closed at once.
// [X] Handlers run where their table entry says: on the network thread (which must not wait),
//     one at a time on the component lane, or on a handler thread; an answer made elsewhere is
//     posted back to the network thread to be written.
// [X] The listen backlog is kListenBacklog, so bursts of new connections wait in the kernel.
#ifndef NIMBO_APPS_SERVE_ASYNC_HTTP_H_
#define NIMBO_APPS_SERVE_ASYNC_HTTP_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "serve/route_table.h"

namespace nimbo::app::serve {

// The largest request body the server reads.
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;
// A browser sends about 15 header lines and a few KiB of them; these leave room to spare.
inline constexpr std::size_t kMaxTargetBytes = 8 * 1024;
inline constexpr std::size_t kMaxHeaderLineBytes = 8 * 1024;
inline constexpr std::size_t kMaxHeaderLines = 64;
inline constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
// Answers waiting at once (event long polls), and connections open at once.
inline constexpr int kMaxWaitingPolls = 256;
inline constexpr int kMaxConnections = 1024;
// Seconds a request's head, its body, an answer, or the pause between requests may take.
inline constexpr int kIdleSeconds = 3;
// Seconds a piece of an answer's body may take. A browser reads a page no faster than it lays
// it out, and on a large page (18 MB, 100,000 rows) it reads nothing for seconds at a time
// while it does.
inline constexpr int kAnswerIdleSeconds = 30;
inline constexpr int kListenBacklog = 512;

class AsyncHttpServer {
 public:
  // `routes` must outlive the server.
  explicit AsyncHttpServer(const RouteTable& routes);
  // Lets the handler threads finish what they run before anything they use goes.
  ~AsyncHttpServer();
  AsyncHttpServer(const AsyncHttpServer&) = delete;
  AsyncHttpServer& operator=(const AsyncHttpServer&) = delete;

  // Binds 127.0.0.1 on `port` (0: a free port) and returns the port; throws
  // std::runtime_error when it cannot.
  int Bind(int port);
  // Serves on the calling thread until Stop().
  void Run();
  // Answers the waiting answers and stops; callable from any thread.
  void Stop();
  // Answers every waiting answer whose HttpWait::after is below `seq` (an event's sequence
  // number); callable from any thread.
  void Wake(std::int64_t seq);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nimbo::app::serve

#endif  // NIMBO_APPS_SERVE_ASYNC_HTTP_H_

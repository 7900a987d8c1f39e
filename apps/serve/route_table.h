// The web host's route table: each route's method and path, the thread its handler runs on,
// and the handler. The network side (serve/async_http.h) knows the routes only through this
// table; the table itself is filled in one place (serve/http_server.cc), so adding a route is
// one entry there.
//
// Thread-safety: a table is not changed after it is made; Find and Run may be called from any
// thread at once.
#ifndef NIMBO_APPS_SERVE_ROUTE_TABLE_H_
#define NIMBO_APPS_SERVE_ROUTE_TABLE_H_

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "serve/http_message.h"

namespace nimbo::app::serve {

// Where a route's handler runs.
enum class RunsOn {
  // On the network thread, at once: it must not wait. For answers made from memory (the
  // compiled-in assets) and for a long poll, which waits as an HttpWait rather than a thread.
  kNetwork,
  // Its work is the component's, handed to the component thread (through WebHost) and waited
  // for. Such handlers run one at a time, in the order their requests arrived, on a handler
  // thread: the component takes one call at a time anyway, and the other handler threads stay
  // free for the workers' routes.
  kComponent,
  // On a handler thread of its own: it may wait for files or the database, never behind the
  // component.
  kWorker,
};

// What a route's path matches after its fixed start.
enum class PathTail {
  kNone,  // nothing: the path is exactly the route's
  kName,  // one name, not empty, without "/"
  kAny,   // anything, nothing included
};

struct Route {
  std::string method;  // "GET" (which answers HEAD too) or "POST"
  std::string path;    // the whole path, or the fixed start of it that `tail` follows
  PathTail tail = PathTail::kNone;
  RunsOn runs_on = RunsOn::kWorker;
  // Fills the response; the common headers are in it already. May throw HttpError.
  std::function<void(const HttpRequest&, HttpResponse&)> handler;
};

// Thrown by a handler to refuse its request with a status and a message for the client.
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const std::string& why) : std::runtime_error(why), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// What every request meets, whatever its route. Each must be set.
struct RoutePolicy {
  // The headers every answer carries, refusals included.
  std::function<void(HttpResponse&)> common_headers;
  // Fills a response as a refusal with a status and a message for the client.
  std::function<void(HttpResponse&, int status, const std::string& why)> refuse;
  // Checks a request before its body is read; false when the response refuses it.
  std::function<bool(const HttpRequest&, HttpResponse&)> admit;
};

class RouteTable {
 public:
  RouteTable(std::vector<Route> routes, RoutePolicy policy);

  // The first route for the request's method and path, with request.tail set to what the
  // route's path left. A request no route takes gets the table's own: 404 with no body, on the
  // network thread.
  const Route& Find(HttpRequest& request) const;
  // Runs the route's handler: the common headers first, then the handler; an HttpError it
  // throws becomes that refusal, any other exception a 500.
  void Run(const Route& route, const HttpRequest& request, HttpResponse& response) const;
  // Fills the answer of a wait that has ended, as Run fills an answer.
  void Finish(const HttpWait& wait, HttpResponse& response) const;
  // The policy's admission check; the response carries the common headers either way.
  bool Admit(const HttpRequest& request, HttpResponse& response) const;
  // A refusal with the common headers.
  void Refuse(HttpResponse& response, int status, const std::string& why) const;

 private:
  template <typename Work>
  void Guarded(HttpResponse& response, Work&& work) const;

  std::vector<Route> routes_;
  RoutePolicy policy_;
  Route not_found_;
};

}  // namespace nimbo::app::serve

#endif  // NIMBO_APPS_SERVE_ROUTE_TABLE_H_

// The web host's own HTTP request and response: what the network side hands a route and what
// the route hands back. Plain data with no network library in it, so that routes, the safety
// rules and their tests need neither Boost.Asio nor the standalone Asio.
//
// Thread-safety: none; a message belongs to one thread at a time.
#ifndef NIMBO_APPS_SERVE_HTTP_MESSAGE_H_
#define NIMBO_APPS_SERVE_HTTP_MESSAGE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbo::app::serve {

// Header names compare without regard to letter case (ASCII only, as HTTP defines them).
struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};
// Every header line, by name; a name sent twice is there twice, in the order sent.
using HttpHeaders = std::multimap<std::string, std::string, CaseInsensitiveLess>;
// The query's parameters in the order sent; a name sent twice is there twice.
using QueryParams = std::vector<std::pair<std::string, std::string>>;

// `text` with every %XX escape (two hex digits, either case) turned into its byte, %00 and %2F
// included: a caller that needs a plain name checks the decoded text. An escape that is not
// two hex digits ("%", "%4", "%zz") stays as written. With `plus_is_space` (a query) "+" is a
// space. The result is never longer than `text`.
std::string PercentDecode(std::string_view text, bool plus_is_space);

// The parameters of a query (the target after "?", without it): pieces between "&", each
// NAME or NAME=VALUE (the value is everything after the first "="), both percent-decoded with
// "+" as a space. Empty pieces and pieces with an empty name are skipped.
QueryParams ParseQuery(std::string_view query);

struct HttpRequest {
  std::string method;  // as sent: "GET", "POST", ...
  std::string target;  // as sent, query included
  std::string path;    // the target before "?", percent-decoded
  QueryParams query;
  HttpHeaders headers;
  std::string body;
  // What the route's pattern left after its fixed start (the name in /assets/NAME); set when
  // the route is found.
  std::string tail;

  // The first value of header `name`, or "" when there is none.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const { return headers.count(name) > 0; }
  // How many header lines named `name` were sent.
  std::size_t HeaderCount(std::string_view name) const { return headers.count(name); }
  // The first value of query parameter `name`, or "" when there is none.
  std::string Param(std::string_view name) const;
  bool HasParam(std::string_view name) const;
};

struct HttpWait;

struct HttpResponse {
  int status = 200;
  HttpHeaders headers;
  std::string body;
  // Set only by a route that runs on the network thread: the answer comes later (see HttpWait);
  // meanwhile this response stands for the answer when the server cannot hold the wait.
  std::shared_ptr<HttpWait> wait;

  // Adds a header line. A name or value that holds CR, LF or NUL is not added: it would end
  // the line early and start one the route never wrote.
  void SetHeader(std::string name, std::string value);
  // Replaces the body and the Content-Type header.
  void SetContent(std::string content, std::string content_type);
  // The first value of header `name`, or "" when there is none.
  std::string Header(std::string_view name) const;
};

// An answer given later without holding a thread: the connection waits on a timer until the
// server is woken with a number past `after` (AsyncHttpServer::Wake), the wait ends or the
// server stops, whichever is first; then `answer` fills the response.
struct HttpWait {
  std::int64_t after = 0;
  int max_ms = 0;
  // Called on the network thread with a response that carries the common headers; must not
  // wait.
  std::function<void(HttpResponse&)> answer;
};

}  // namespace nimbo::app::serve

#endif  // NIMBO_APPS_SERVE_HTTP_MESSAGE_H_

// The web host's route table: finding a request's route and running its handler.
#include "serve/route_table.h"

#include <exception>
#include <string_view>
#include <utility>

namespace nimbo::app::serve {

namespace {

// A route with kNone matches only its exact path and leaves the tail empty. Any other route
// matches when its path is a prefix, and the rest of the path becomes the tail. For kName, the
// rest must be non-empty and contain no '/': with route "/app/" and path "/app/a.png" the tail is
// "a.png", while "/app/x/y" and "/app/" both fail.
bool PathMatches(const Route& route, std::string_view path, std::string& tail) {
  if (route.tail == PathTail::kNone) {
    if (path != route.path) return false;
    tail.clear();
    return true;
  }
  if (!path.starts_with(route.path)) return false;
  const std::string_view rest = path.substr(route.path.size());
  if (route.tail == PathTail::kName && (rest.empty() || rest.find('/') != std::string_view::npos)) {
    return false;
  }
  tail.assign(rest);
  return true;
}

}  // namespace

// The fallback route handles every request no entry takes, and it runs on the network thread
// because setting 404 never waits.
RouteTable::RouteTable(std::vector<Route> routes, RoutePolicy policy)
    : routes_(std::move(routes)), policy_(std::move(policy)) {
  not_found_.runs_on = RunsOn::kNetwork;
  not_found_.handler = [](const HttpRequest&, HttpResponse& response) { response.status = 404; };
}

const Route& RouteTable::Find(HttpRequest& request) const {
  // HEAD is looked up as GET, so every GET route also answers HEAD.
  const std::string_view method =
      request.method == "HEAD" ? std::string_view("GET") : std::string_view(request.method);
  // Routes are tried in table order and the first match wins, so a route must come before any kAny
  // route whose path is a prefix of its own.
  for (const Route& route : routes_) {
    if (route.method == method && PathMatches(route, request.path, request.tail)) return route;
  }
  // A route that failed to match may leave request.tail unchanged, so it is cleared here and the
  // 404 handler never sees a leftover tail.
  request.tail.clear();
  return not_found_;
}

template <typename Work>
void RouteTable::Guarded(HttpResponse& response, Work&& work) const {
  // The common headers go in before the work, so a response refused by a throw still carries them.
  policy_.common_headers(response);
  try {
    work();
  } catch (const HttpError& e) {
    // Any wait the work set up before throwing is dropped, so the refusal is the answer and no
    // long poll stays pending.
    response.wait.reset();
    policy_.refuse(response, e.status(), e.what());
  } catch (const std::exception& e) {
    response.wait.reset();
    policy_.refuse(response, 500, e.what());
  } catch (...) {
    response.wait.reset();
    policy_.refuse(response, 500, "Internal error.");
  }
}

void RouteTable::Run(const Route& route, const HttpRequest& request, HttpResponse& response) const {
  Guarded(response, [&] { route.handler(request, response); });
}

void RouteTable::Finish(const HttpWait& wait, HttpResponse& response) const {
  Guarded(response, [&] { wait.answer(response); });
}

bool RouteTable::Admit(const HttpRequest& request, HttpResponse& response) const {
  policy_.common_headers(response);
  return policy_.admit(request, response);
}

void RouteTable::Refuse(HttpResponse& response, int status, const std::string& why) const {
  policy_.common_headers(response);
  policy_.refuse(response, status, why);
}

}  // namespace nimbo::app::serve

// The web host's routes and safety rules.
#include "serve/http_server.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "nimbo/text.h"
#include "serve/assets.h"
#include "serve/saved_page.h"

namespace nimbo::app::serve {

namespace {

// From this size on, a page shown in the pane is fed to its parser a piece at a time.
constexpr std::uintmax_t kFeedFrom = 256 * 1024;

// The host's own pages load nothing from elsewhere; the report pane is a frame of this origin.
constexpr const char* kPagePolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
    "frame-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'none'; "
    "form-action 'self'; frame-ancestors 'none'";

// How long an event long poll waits for an event before it is answered with none.
constexpr int kEventWaitMs = 20000;
// How long a client whose poll was refused should wait before it asks again.
constexpr const char* kRetryAfterSeconds = "2";

void SendJson(HttpResponse& response, const json& body, int status = 200) {
  response.status = status;
  response.SetContent(body.dump(-1, ' ', false, json::error_handler_t::replace),
                      "application/json");
}

void SendJsonText(HttpResponse& response, std::string body) {
  response.status = 200;
  response.SetContent(std::move(body), "application/json");
}

void Refuse(HttpResponse& response, int status, const std::string& why) {
  SendJson(response, {{"error", why}}, status);
}

void SendAsset(HttpResponse& response, std::string_view name, bool page) {
  const Asset* asset = FindAsset(name);
  if (!asset) {
    Refuse(response, 404, "No such file.");
    return;
  }
  if (page) response.SetHeader("Content-Security-Policy", kPagePolicy);
  response.SetContent(std::string(asset->bytes), std::string(ContentTypeFor(name)));
}

// The body as a JSON object; anything else is the client's error.
json JsonBody(const HttpRequest& request) {
  json body = json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    throw HttpError(400, "The request body must be a JSON object.");
  }
  return body;
}

// A field of a JSON object body, or `fallback` when it is absent. Any other type than the
// field's (a string for a number, a number too large for an int) is the client's error.
template <typename T>
T Field(const json& body, const char* name, T fallback) {
  const auto found = body.find(name);
  if (found == body.end()) return fallback;
  const json& value = *found;
  if constexpr (std::is_same_v<T, bool>) {
    if (value.is_boolean()) return value.get<bool>();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
  } else if constexpr (std::is_same_v<T, int>) {
    if (value.is_number_unsigned()) {
      if (value.get<std::uint64_t>() <= INT_MAX)
        return static_cast<int>(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
      const auto number = value.get<std::int64_t>();
      if (number >= INT_MIN && number <= INT_MAX) return static_cast<int>(number);
    }
  } else {
    static_assert(std::is_same_v<T, std::string>);
    if (value.is_string()) return value.get<std::string>();
  }
  throw HttpError(400, fmt::format("The field \"{}\" has the wrong type.", name));
}

// The headers every answer carries, refusals included.
void CommonHeaders(HttpResponse& response) {
  response.SetHeader("X-Content-Type-Options", "nosniff");
  response.SetHeader("X-Frame-Options", "SAMEORIGIN");
  response.SetHeader("Referrer-Policy", "no-referrer");
  response.SetHeader("Cache-Control", "no-store");
}

// The content type of a file without a known extension (the picture file "pic1") from its
// first bytes.
std::string_view SniffImage(std::string_view bytes) {
  if (bytes.substr(0, 4) == "GIF8") return "image/gif";
  if (bytes.substr(0, 3) == "\xFF\xD8\xFF") return "image/jpeg";
  if (bytes.substr(0, 8) == "\x89PNG\r\n\x1A\n") return "image/png";
  if (bytes.substr(0, 2) == "BM") return "image/bmp";
  return "application/octet-stream";
}

}  // namespace

HttpServer::HttpServer(WebHost& host)
    : host_(host),
      routes_(Routes(), {.common_headers = CommonHeaders,
                         .refuse = Refuse,
                         .admit = [this](const HttpRequest& request, HttpResponse& response) {
                           return Admit(request, response);
                         }}) {
  net_ = std::make_unique<AsyncHttpServer>(routes_);
  // Called on the component thread after each event; the waiting polls are answered on the
  // network thread.
  host_.SetEventListener([this] {
    std::int64_t latest = 0;
    EventsAfter(std::numeric_limits<std::int64_t>::max(), latest);
    net_->Wake(latest);
  });
}

HttpServer::~HttpServer() {
  host_.SetEventListener(nullptr);
  host_.Call([] {});  // a listener call under way on the component thread has ended
  net_.reset();
}

int HttpServer::Bind(int port) {
  port_ = net_->Bind(port);
  return port_;
}

bool HttpServer::Run() {
  net_->Run();
  return true;
}

void HttpServer::Stop() {
  host_.StopWaiting();
  net_->Stop();
}

bool HttpServer::Admit(const HttpRequest& request, HttpResponse& response) const {
  if (request.HeaderCount("Host") > 1) {
    Refuse(response, 400, "A request names one Host.");
    return false;
  }
  if (!HostAllowed(request)) {
    Refuse(response, 403, "This server answers only to 127.0.0.1 and localhost.");
    return false;
  }
  if (request.method != "GET" && request.method != "HEAD") {
    if (request.Header(kRequestHeader) != "1" || !OriginAllowed(request)) {
      Refuse(response, 403, "State changes need the page's own request header.");
      return false;
    }
  }
  return true;
}

bool HttpServer::HostAllowed(const HttpRequest& request) const {
  const std::string host = AsciiLowered(request.Header("Host"));
  const std::string port = std::to_string(port_);
  return host == "127.0.0.1:" + port || host == "localhost:" + port ||
         (port_ == 80 && (host == "127.0.0.1" || host == "localhost"));
}

bool HttpServer::OriginAllowed(const HttpRequest& request) const {
  if (!request.HasHeader("Origin")) return true;  // same-origin fetches may leave it out
  const std::string origin = AsciiLowered(request.Header("Origin"));
  const std::string port = std::to_string(port_);
  return origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
}

bool HttpServer::ServeAppFile(const std::string& name, HttpResponse& response, bool feed) const {
  namespace fs = std::filesystem;
  // One file name of the folder itself; the path has already been percent-decoded.
  const bool plain = !name.empty() && name != "." && name != ".." &&
                     name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
  std::error_code ec;
  const fs::path folder = fs::canonical(host_.folder(), ec);
  fs::path file;
  if (plain && !ec) file = fs::canonical(folder / name, ec);
  // A link inside the folder that leads out of it is refused like a missing file.
  if (!plain || ec || file.parent_path() != folder || !fs::is_regular_file(file, ec)) {
    Refuse(response, 404, "No such file.");
    return false;
  }
  // A large page asked for by the pane comes as the start that feeds it to the parser in
  // short steps (feed.js); a small one is parsed in a moment and comes as it is.
  if (feed && (name.ends_with(".htm") || name.ends_with(".html")) &&
      fs::file_size(file, ec) >= kFeedFrom && !ec) {
    SendAsset(response, "feed.html", false);
    return true;
  }
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    Refuse(response, 500, "The file cannot be read.");
    return false;
  }
  std::string_view type = ContentTypeFor(name);
  if (type == "application/octet-stream") type = SniffImage(bytes);
  response.SetContent(std::move(bytes), std::string(type));
  return true;
}

std::string HttpServer::EventsAfter(std::int64_t after, std::int64_t& latest) const {
  const json answer = host_.EventsAfter(after, 0);
  latest = answer.value("seq", std::int64_t{0});
  return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The one route table. kNetwork handlers must not wait; kComponent handlers are the ones that
// go to the component; kWorker handlers read files or the database themselves.
std::vector<Route> HttpServer::Routes() {
  using Request = HttpRequest;
  using Response = HttpResponse;
  constexpr auto kNetwork = RunsOn::kNetwork;
  constexpr auto kComponent = RunsOn::kComponent;
  constexpr auto kWorker = RunsOn::kWorker;
  constexpr auto kExact = PathTail::kNone;
  std::vector<Route> routes;

  // The host's page, the design page and their assets, from memory.
  routes.push_back({"GET", "/", kExact, kNetwork,
                    [](const Request&, Response& res) { SendAsset(res, "index.html", true); }});
  routes.push_back({"GET", "/design", kExact, kNetwork,
                    [](const Request&, Response& res) { SendAsset(res, "design.html", true); }});
  routes.push_back({"GET", "/assets/", PathTail::kName, kNetwork,
                    [](const Request& req, Response& res) { SendAsset(res, req.tail, false); }});

  // A file of the application folder: the shown page, its pictures, a page to download.
  routes.push_back(
      {"GET", "/app/", PathTail::kAny, kWorker, [this](const Request& req, Response& res) {
         const std::string& name = req.tail;
         const bool download = req.HasParam("download");
         if (ServeAppFile(name, res, req.HasParam("feed") && !download) && download) {
           // The name has no separators (ServeAppFile checked); quotes and control characters are
           // dropped so that it cannot end the header's quoted file name.
           std::string suggested;
           for (char c : name) {
             if (c != '"' && c >= 0x20) suggested += c;
           }
           res.SetHeader("Content-Disposition", "attachment; filename=\"" + suggested + "\"");
           // A saved page carries its pictures; the file in the folder stays as it is.
           if (name.ends_with(".htm") || name.ends_with(".html")) {
             std::error_code ec;
             const auto folder = std::filesystem::canonical(host_.folder(), ec);
             if (!ec) res.body = InlineImages(res.body, folder);
           }
         }
       }});

  // The host's own page for a database without a browser definition (it looks into the file).
  routes.push_back(
      {"GET", "/host/definition", kExact, kWorker, [this](const Request&, Response& res) {
         std::string page = host_.DefinitionPage();
         if (page.empty()) return Refuse(res, 404, "The database has its browser definition.");
         // The host's own words, nothing to run: no script, no styles from anywhere.
         res.SetHeader("Content-Security-Policy",
                       "default-src 'none'; base-uri 'none'; form-action 'none'; "
                       "frame-ancestors 'self'");
         res.SetContent(std::move(page), "text/html; charset=utf-8");
       }});

  // The events after ?after=N: at once, or (wait=1) when an event comes or the wait ends,
  // whichever is first. The wait is the network side's timer, not a thread.
  routes.push_back(
      {"GET", "/api/events", kExact, kNetwork, [this](const Request& req, Response& res) {
         std::int64_t after = 0;
         try {
           after = req.HasParam("after") ? std::stoll(req.Param("after")) : 0;
         } catch (const std::exception&) {
           throw HttpError(400, "after must be a number.");
         }
         std::int64_t latest = 0;
         std::string now = EventsAfter(after, latest);
         if (req.Param("wait") != "1" || latest > after) {
           return res.SetContent(std::move(now), "application/json");
         }
         res.wait = std::make_shared<HttpWait>(HttpWait{
             .after = after, .max_ms = kEventWaitMs, .answer = [this, after](Response& later) {
               std::int64_t ignored = 0;
               later.SetContent(EventsAfter(after, ignored), "application/json");
             }});
         // What goes back when too many wait already: the page retries a failed poll after a pause,
         // rather than spinning on empty answers.
         res.SetHeader("Retry-After", kRetryAfterSeconds);
         Refuse(res, 503, "Too many clients are waiting for events; ask again shortly.");
       }});

  // The tree version the client has, so that the answer carries only what changed since.
  const auto since_of = [](const std::string& text) -> std::int64_t {
    std::int64_t since = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), since);
    return error == std::errc() && end == text.data() + text.size() ? since : -1;
  };
  routes.push_back({"GET", "/api/state", kExact, kComponent,
                    [this, since_of](const Request& req, Response& res) {
                      SendJsonText(res, host_.State(since_of(req.Param("since"))));
                    }});
  routes.push_back({"GET", "/api/design", kExact, kComponent,
                    [this](const Request&, Response& res) { SendJson(res, host_.DesignPage()); }});

  // State changes: POSTs with the request header (Admit checked it).
  routes.push_back({"POST", "/api/refresh", kExact, kComponent,
                    [this](const Request&, Response& res) { SendJsonText(res, host_.Refresh()); }});
  routes.push_back(
      {"POST", "/api/display", kExact, kComponent, [this](const Request& req, Response& res) {
         const json body = JsonBody(req);
         const auto state =
             host_.Display(Field(body, "index", 0), Field(body, "text", std::string()),
                           Field(body, "since", std::int64_t{-1}));
         if (!state) return Refuse(res, 409, "The tree has changed; reload it.");
         SendJsonText(res, *state);
       }});
  routes.push_back(
      {"POST", "/api/expand", kExact, kComponent, [this](const Request& req, Response& res) {
         const json body = JsonBody(req);
         const auto state =
             host_.Expand(Field(body, "index", 0), Field(body, "text", std::string()),
                          Field(body, "expanded", true), Field(body, "since", std::int64_t{-1}));
         if (!state) return Refuse(res, 409, "The tree has changed; reload it.");
         SendJsonText(res, *state);
       }});
  routes.push_back(
      {"POST", "/api/url", kExact, kComponent, [this](const Request& req, Response& res) {
         const json body = JsonBody(req);
         SendJson(res, host_.ProcessUrl(Field(body, "url", std::string())));
       }});
  routes.push_back({"POST", "/api/save", kExact, kComponent,
                    [this](const Request&, Response& res) { SendJson(res, host_.Save()); }});
  routes.push_back({"POST", "/api/print", kExact, kComponent,
                    [this](const Request&, Response& res) { SendJson(res, host_.Print()); }});
  routes.push_back(
      {"POST", "/api/mail", kExact, kComponent, [this](const Request& req, Response& res) {
         const json body = JsonBody(req);
         SendJson(res, host_.Mail(Field(body, "to", std::string()),
                                  Field(body, "subject", std::string()),
                                  Field(body, "message", std::string())));
       }});
  routes.push_back(
      {"POST", "/api/design", kExact, kComponent, [this](const Request& req, Response& res) {
         const json body = JsonBody(req);
         SendJson(res, host_.ApplyDesign(Field(body, "txtActivePort", std::string()),
                                         Field(body, "txtDAMode", std::string())));
       }});
  return routes;
}

}  // namespace nimbo::app::serve

// The web host's own HTTP messages: percent-decoding of paths and queries, header lookup, and
// the route table that carries a request to its handler. The server's safety rules rest on
// these (a decoded "/" or NUL must reach the file-name check, a header named twice must be
// seen twice), so the awkward inputs are spelled out here.
#include "serve/http_message.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "serve/route_table.h"

namespace nimbo::app::serve {
namespace {

using namespace std::string_literals;

TEST(HttpMessageTest, PercentDecodingTurnsEachEscapeIntoItsByteOnce) {
  const struct {
    std::string text;
    bool plus_is_space;
    std::string decoded;
  } cases[] = {
      {"/app/fp.htm", false, "/app/fp.htm"},
      // Separators and dots come out decoded, for the file-name rules to see.
      {"/app/..%2fsecret.txt", false, "/app/../secret.txt"},
      {"%2F%2f%5c", false, "//\\"},
      {"%2e%2E", false, ".."},
      {"a%00b", false, "a\0b"s},
      // Once only: an escaped escape stays an escape.
      {"%252e%252e", false, "%2e%2e"},
      // Escapes that are not two hex digits stay as written.
      {"%", false, "%"},
      {"a%4", false, "a%4"},
      {"%zz%4g%g4", false, "%zz%4g%g4"},
      {"%%41", false, "%A"},
      {"%u002e", false, "%u002e"},
      // UTF-8 bytes, and bytes that are no UTF-8, pass as bytes.
      {"%C3%A9", false, "\xC3\xA9"},
      {"%FF", false, "\xFF"},
      // "+" is a space in a query only; an escaped "+" is a plus everywhere.
      {"a+b", false, "a+b"},
      {"a+b%2B", true, "a b+"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PercentDecode(c.text, c.plus_is_space), c.decoded) << c.text;
    EXPECT_LE(PercentDecode(c.text, c.plus_is_space).size(), c.text.size()) << c.text;
  }
}

TEST(HttpMessageTest, AQueryKeepsEveryParameterInOrder) {
  using Params = QueryParams;
  const struct {
    std::string query;
    Params params;
  } cases[] = {
      {"", {}},
      {"v=3&feed=1", {{"v", "3"}, {"feed", "1"}}},
      {"download", {{"download", ""}}},
      {"a=1&a=2&a=1", {{"a", "1"}, {"a", "2"}, {"a", "1"}}},
      {"q=a+b%2Bc", {{"q", "a b+c"}}},
      {"&&a=1&", {{"a", "1"}}},
      {"=x&=&b", {{"b", ""}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"k%3D=v%26w", {{"k=", "v&w"}}},
      {"n=%00&m=%", {{"n", "\0"s}, {"m", "%"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseQuery(c.query), c.params) << c.query;
}

TEST(HttpMessageTest, HeadersAndParametersAreFoundByName) {
  HttpRequest request;
  request.headers.emplace("Host", "127.0.0.1:80");
  request.headers.emplace("x-nimbo-request", "1");
  request.headers.emplace("HOST", "attacker.example");
  request.query = ParseQuery("since=7&since=8&feed");
  EXPECT_EQ(request.HeaderCount("host"), 2u);
  EXPECT_EQ(request.Header("hOsT"), "127.0.0.1:80");  // the first sent
  EXPECT_EQ(request.Header("X-Nimbo-Request"), "1");
  EXPECT_FALSE(request.HasHeader("Origin"));
  EXPECT_EQ(request.Header("Origin"), "");
  EXPECT_EQ(request.Param("since"), "7");
  EXPECT_TRUE(request.HasParam("feed"));
  EXPECT_EQ(request.Param("feed"), "");
  EXPECT_FALSE(request.HasParam("Feed"));  // parameter names keep their case
}

TEST(HttpMessageTest, AResponseHeaderThatWouldSplitTheHeadIsNotSet) {
  HttpResponse response;
  response.SetHeader("Content-Disposition", "attachment; filename=\"a\r\nSet-Cookie: x=1\"");
  response.SetHeader("X-Evil\n", "1");
  response.SetHeader("X-Nul", "a\0b"s);
  response.SetHeader("", "1");
  EXPECT_TRUE(response.headers.empty());
  response.SetHeader("Retry-After", "2");
  response.SetContent("{}", "text/plain");
  response.SetContent("[]", "application/json");
  EXPECT_EQ(response.headers.count("content-type"), 1u);
  EXPECT_EQ(response.Header("Content-Type"), "application/json");
  EXPECT_EQ(response.Header("retry-after"), "2");
  EXPECT_EQ(response.body, "[]");
}

// A table of a few routes of each kind, the handlers saying which ran and with what tail.
class RouteTableTest : public ::testing::Test {
 protected:
  static Route Named(std::string method, std::string path, PathTail tail, RunsOn runs_on) {
    const std::string name = method + " " + path;
    return {std::move(method), std::move(path), tail, runs_on,
            [name](const HttpRequest& request, HttpResponse& response) {
              response.SetContent(name + "|" + request.tail, "text/plain");
            }};
  }

  RouteTable table_{
      {
          Named("GET", "/", PathTail::kNone, RunsOn::kNetwork),
          Named("GET", "/assets/", PathTail::kName, RunsOn::kNetwork),
          Named("GET", "/app/", PathTail::kAny, RunsOn::kWorker),
          Named("POST", "/api/refresh", PathTail::kNone, RunsOn::kComponent),
          {"GET", "/bad", PathTail::kNone, RunsOn::kWorker,
           [](const HttpRequest&, HttpResponse&) { throw HttpError(409, "conflict"); }},
          {"GET", "/broken", PathTail::kNone, RunsOn::kWorker,
           [](const HttpRequest&, HttpResponse& response) {
             response.wait = std::make_shared<HttpWait>();
             throw std::runtime_error("broken");
           }},
      },
      {.common_headers = [](HttpResponse& r) { r.SetHeader("X-Common", "1"); },
       .refuse =
           [](HttpResponse& r, int status, const std::string& why) {
             r.status = status;
             r.SetContent(why, "text/plain");
           },
       .admit = [](const HttpRequest& r, HttpResponse&) { return r.method != "PUT"; }}};

  // What the table answers for METHOD PATH: the status and the body.
  std::pair<int, std::string> Answer(const std::string& method, const std::string& path,
                                     RunsOn* runs_on = nullptr) {
    HttpRequest request;
    request.method = method;
    request.path = path;
    const Route& route = table_.Find(request);
    if (runs_on) *runs_on = route.runs_on;
    HttpResponse response;
    table_.Run(route, request, response);
    EXPECT_EQ(response.Header("X-Common"), "1") << method << " " << path;
    EXPECT_FALSE(response.wait) << method << " " << path;
    return {response.status, response.body};
  }
};

TEST_F(RouteTableTest, ARequestFindsTheFirstRouteForItsMethodAndPath) {
  const struct {
    const char* method;
    const char* path;
    int status;
    const char* body;
  } cases[] = {
      {"GET", "/", 200, "GET /|"},
      {"HEAD", "/", 200, "GET /|"},  // HEAD is answered as GET
      {"POST", "/", 404, ""},
      {"GET", "/index.html", 404, ""},
      {"GET", "/assets/app.js", 200, "GET /assets/|app.js"},
      {"GET", "/assets/", 404, ""},  // a name is one name, not none
      {"GET", "/assets/../app.js", 404, ""},
      {"GET", "/assets", 404, ""},
      {"GET", "/app/fp.htm", 200, "GET /app/|fp.htm"},
      {"GET", "/app/", 200, "GET /app/|"},
      {"GET", "/app/../secret.txt", 200, "GET /app/|../secret.txt"},  // the handler checks
      {"POST", "/api/refresh", 200, "POST /api/refresh|"},
      {"GET", "/api/refresh", 404, ""},
      {"PUT", "/api/refresh", 404, ""},
      {"POST", "/api/refresh/", 404, ""},
      {"GET", "/bad", 409, "conflict"},
      {"GET", "/broken", 500, "broken"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Answer(c.method, c.path), std::make_pair(c.status, std::string(c.body)))
        << c.method << " " << c.path;
  }
}

TEST_F(RouteTableTest, EachRouteRunsWhereItsEntrySaysAndNoRouteIsAnsweredAtOnce) {
  RunsOn runs_on{};
  Answer("POST", "/api/refresh", &runs_on);
  EXPECT_EQ(runs_on, RunsOn::kComponent);
  Answer("GET", "/app/x", &runs_on);
  EXPECT_EQ(runs_on, RunsOn::kWorker);
  Answer("GET", "/nothing/here", &runs_on);
  EXPECT_EQ(runs_on, RunsOn::kNetwork);

  HttpRequest put;
  put.method = "PUT";
  HttpResponse refused;
  EXPECT_FALSE(table_.Admit(put, refused));
  EXPECT_EQ(refused.Header("X-Common"), "1");
}

}  // namespace
}  // namespace nimbo::app::serve

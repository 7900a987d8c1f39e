// Connection texts of the PostgreSQL back end.
#include "record_source/postgresql/pg_conninfo.h"

#include <fmt/format.h>
#include <libpq-fe.h>

#include <memory>
#include <set>

#include "nimbo/error.h"
#include "nimbo/record_source.h"
#include "record_source/result_table.h"

namespace nimbo::db {
namespace {

// The keywords this libpq understands, lower case.
const std::set<std::string>& LibpqKeywords() {
  // Built once, on the first call, from PQconndefaults, which lists every option the linked libpq
  // accepts. The set is then kept for the life of the process, and C++ makes the initialization of
  // a static local thread-safe.
  static const std::set<std::string> keywords = [] {
    std::set<std::string> result;
    struct Free {
      void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
    };
    const std::unique_ptr<PQconninfoOption, Free> options(PQconndefaults());
    // When PQconndefaults returns null, the `o &&` test ends the loop at once, the set stays empty
    // and every key other than Data Source is then ignored.
    for (const PQconninfoOption* o = options.get(); o && o->keyword; ++o) {
      result.insert(o->keyword);
    }
    return result;
  }();
  return keywords;
}

}  // namespace

PgConnInfo PgConnInfoFrom(const ConnectionText& text) {
  PgConnInfo info;
  auto add = [&info](std::string key, const std::string& value) {
    if (value.find('\0') != std::string::npos) {
      throw Error(err::kProviderError,
                  fmt::format("The connection parameter {} contains a NUL character.", key));
    }
    info.parameters.emplace_back(std::move(key), value);
  };
  // An empty Data Source adds nothing. A URI goes in as "dbname" because libpq expands a URI given
  // there. Adding it first lets the keys added below override what the URI says.
  if (const std::string* source = text.Find("Data Source"); source && !source->empty()) {
    add(IsPgUri(*source) ? "dbname" : "host", *source);
  }
  for (const auto& [key, value] : text.pairs()) {
    const std::string keyword = AsciiLowered(key);
    // Data Source is skipped here since it was added above. Keys are compared in lower case, so
    // "Port" and "PORT" both pass as "port". Repeated keys are all appended in their order.
    if (keyword == "data source" || !LibpqKeywords().count(keyword)) continue;
    add(keyword, value);
  }
  return info;
}

std::string DescribePgTarget(std::string_view database, std::string_view host,
                             std::string_view port, std::string_view user) {
  // For example, all four empty gives "the default database on the default server", and a port
  // with no host gives "the default server:5432".
  std::string where = host.empty() ? std::string("the default server") : std::string(host);
  if (!port.empty()) where += fmt::format(":{}", port);
  std::string text =
      database.empty() ? std::string("the default database") : fmt::format("database {}", database);
  text += fmt::format(" on {}", where);
  if (!user.empty()) text += fmt::format(" as user {}", user);
  return text;
}

}  // namespace nimbo::db

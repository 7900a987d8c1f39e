// The web host's look into a database for the browser definition, and its page saying what is
// missing.
#include "serve/definition_check.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <string_view>
#include <system_error>
#include <utility>

#include "nimbo/text.h"
#include "session/browser_session.h"

namespace nimbo::app::serve {

namespace {

// The procedures of the browser definition, and what each gives the component.
constexpr std::pair<const char*, const char*> kDefinitionProcedures[] = {
    {"xspb1", "the navigation rows (the tree)"},
    {"xspb2", "the section rows (the report pages)"},
    {"xspb3", "the front page and the page head"}};

}  // namespace

DefinitionCheck CheckDefinition(const std::string& database) {
  DefinitionCheck check;
  if (IsPostgresUri(database)) return check;
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  // Reading the schema is what tells a file that is no database (or a damaged one) at once.
  if (opened != SQLITE_OK || sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr,
                                          nullptr, nullptr) != SQLITE_OK) {
    check.unreadable = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return check;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT body FROM nimbo_procedures WHERE name = ?1", -1, &stmt,
                         nullptr) != SQLITE_OK) {
    check.missing.push_back(
        "the table nimbo_procedures, which holds the definition's procedures (xspb1, xspb2, "
        "xspb3): " +
        std::string(sqlite3_errmsg(db)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return check;
  }
  for (const auto& [name, gives] : kDefinitionProcedures) {
    sqlite3_reset(stmt);
    sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
    if (sqlite3_step(stmt) != SQLITE_ROW) {
      check.missing.push_back(
          fmt::format("the procedure {} in nimbo_procedures, for {}", name, gives));
      continue;
    }
    const auto* body = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    // A body whose tables or columns are missing does not even prepare: the database says why.
    sqlite3_stmt* query = nullptr;
    if (body && sqlite3_prepare_v2(db, body, -1, &query, nullptr) != SQLITE_OK) {
      check.missing.push_back(
          fmt::format("what the procedure {} reads, for {}: {}", name, gives, sqlite3_errmsg(db)));
    }
    sqlite3_finalize(query);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return check;
}

DefinitionCache::FileStamp DefinitionCache::StampOf(const std::filesystem::path& file) {
  std::error_code ec;
  FileStamp stamp;
  stamp.written = std::filesystem::last_write_time(file, ec);
  if (ec) return FileStamp{};
  stamp.size = std::filesystem::file_size(file, ec);
  if (ec) stamp.size = 0;
  return stamp;
}

DefinitionCache::DefinitionCache(Checker check) : check_(std::move(check)) {}

DefinitionCheck DefinitionCache::For(const std::string& database) {
  // A SQLite database changes in its file or, in WAL mode, in the -wal file beside it.
  Stamp stamp;
  if (!IsPostgresUri(database)) stamp = {StampOf(database), StampOf(database + "-wal")};
  std::lock_guard lock(mutex_);
  auto found = entries_.find(database);
  if (found != entries_.end() && found->second.stamp == stamp) return found->second.check;
  DefinitionCheck check = check_(database);
  entries_[database] = Entry{stamp, check};
  return check;
}

std::string DefinitionPage(const std::string& database, const DefinitionCheck& check) {
  if (check.missing.empty()) return std::string();
  std::string items;
  for (const std::string& line : check.missing) {
    items += "<li>" + HtmlEscape(line) + "</li>\n";
  }
  return fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>No browser definition</title></head>\n<body>\n"
      "<h1>This database has no browser definition</h1>\n"
      "<p>The database <code>{}</code> lacks what the Data Browser reads to build its tree and "
      "pages:</p>\n<ul>\n{}</ul>\n"
      "<p>Add the definition to the database and press Refresh; <code>nimbo demo DIR</code> "
      "writes a database with a complete one to start from.</p>\n</body></html>\n",
      HtmlEscape(database), items);
}

}  // namespace nimbo::app::serve

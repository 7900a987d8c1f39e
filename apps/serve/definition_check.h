// What a database holds of the browser definition the component reads at refresh: the catalog
// table nimbo_procedures and in it the procedures xspb1 (navigation rows), xspb2 (section rows)
// and xspb3 (front page and page head); and the web host's own page saying what is missing.
#ifndef NIMBO_APPS_SERVE_DEFINITION_CHECK_H_
#define NIMBO_APPS_SERVE_DEFINITION_CHECK_H_

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace nimbo::app::serve {

struct DefinitionCheck {
  std::string unreadable;            // why the database cannot be read at all; "" when it can
  std::vector<std::string> missing;  // what the definition lacks, one line each, for the user
};
// Looks into a SQLite database file, read-only. A PostgreSQL URI is not looked into (nothing
// found missing): its host reports what the component says.
DefinitionCheck CheckDefinition(const std::string& database);

// The check of each database, made once and made again only when the database's file (or its
// write-ahead log) has been written since: a refresh of an unchanged database reuses it, and a
// definition completed meanwhile is seen at the next refresh. Safe to call from any thread.
class DefinitionCache {
 public:
  using Checker = std::function<DefinitionCheck(const std::string& database)>;
  explicit DefinitionCache(Checker check = CheckDefinition);

  DefinitionCheck For(const std::string& database);

 private:
  struct FileStamp {
    std::filesystem::file_time_type written{};
    std::uintmax_t size = 0;
    bool operator==(const FileStamp&) const = default;
  };
  struct Stamp {
    FileStamp file;
    FileStamp wal;
    bool operator==(const Stamp&) const = default;
  };
  struct Entry {
    Stamp stamp;
    DefinitionCheck check;
  };
  static FileStamp StampOf(const std::filesystem::path& file);

  Checker check_;
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

// The host's page for the report pane when the database has no browser definition: what it
// lacks, every value escaped. Empty when nothing is missing.
std::string DefinitionPage(const std::string& database, const DefinitionCheck& check);

}  // namespace nimbo::app::serve

#endif  // NIMBO_APPS_SERVE_DEFINITION_CHECK_H_

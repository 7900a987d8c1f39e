// The demo's database for a session given none, and the records behind its entry forms.
#include "demo/demo_hooks.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

#include "demo/demo.h"
#include "nimbo/text.h"

namespace nimbo::app {
namespace {

// The demo's entry forms: which table a record link's form number opens.
struct DemoForm {
  int number;
  const char* title;
  const char* table;
};
constexpr DemoForm kDemoForms[] = {
    {1, "Customer", "customers"}, {2, "Product", "products"}, {3, "Shop", "shops"}};

// The digits of a text as a number; nothing when it holds anything else.
std::optional<long long> ParseDigits(std::string_view text) {
  text = TrimSpaces(text);
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

PreparedDatabase PrepareDemoDatabase(const std::string& folder) {
  PreparedDatabase prepared;
  prepared.folder = folder.empty() ? std::string(kDemoFolder) : folder;
  prepared.database = EnsureDemo(prepared.folder);
  return prepared;
}

std::optional<DemoFormRecord> ReadDemoFormRecord(const std::string& database,
                                                 const std::string& form, const std::string& id) {
  const auto number = ParseDigits(form);
  const auto key = ParseDigits(id);
  const auto known = std::find_if(std::begin(kDemoForms), std::end(kDemoForms),
                                  [&](const DemoForm& f) { return number && f.number == *number; });
  if (!key || known == std::end(kDemoForms)) return std::nullopt;

  DemoFormRecord record;
  record.title = known->title;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // The table name comes from the fixed list above; the record id is bound.
    const std::string sql = std::string("SELECT * FROM ") + known->table + " WHERE id = ?1";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      sqlite3_bind_int64(stmt, 1, *key);
      if (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
          if (sqlite3_column_type(stmt, i) == SQLITE_BLOB) continue;  // pictures
          const auto* text = sqlite3_column_text(stmt, i);
          record.fields.emplace_back(
              sqlite3_column_name(stmt, i),
              text ? std::string(reinterpret_cast<const char*>(text)) : std::string());
        }
      }
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return record;
}

}  // namespace nimbo::app

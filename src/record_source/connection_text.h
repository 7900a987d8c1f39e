// Reading a connection text: "key=value" pairs separated by ";". Back-end neutral.
#ifndef NIMBO_SRC_RECORD_SOURCE_CONNECTION_TEXT_H_
#define NIMBO_SRC_RECORD_SOURCE_CONNECTION_TEXT_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbo::db {

class ConnectionText {
 public:
  // Splits a text into its pairs: keys and values trimmed of blanks; a value wrapped in '...' or
  // "..." keeps its blanks and semicolons, a doubled quote inside standing for one; empty
  // segments are skipped. Raises err::kProviderError for a segment without "=", an empty key or
  // an unterminated quoted value.
  static ConnectionText Parse(std::string_view text);

  // The value of the last pair with this key (letter case ignored), or null.
  const std::string* Find(std::string_view key) const;

  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// True for a "postgresql://" or "postgres://" URI (scheme in any letter case).
bool IsPgUri(std::string_view text);

// True when a connection text names a PostgreSQL database: a "Data Source" that is such a URI,
// or "Provider=PostgreSQL". Known also to a build without the PostgreSQL back end, which refuses
// such texts rather than taking them for file names.
bool IsPgConnectionText(const ConnectionText& text);

}  // namespace nimbo::db

#endif  // NIMBO_SRC_RECORD_SOURCE_CONNECTION_TEXT_H_

// Reading a connection text into its key=value pairs.
#include "record_source/connection_text.h"

#include <fmt/format.h>

#include "nimbo/error.h"
#include "nimbo/record_source.h"
#include "nimbo/text.h"
#include "record_source/result_table.h"

namespace nimbo::db {
namespace {

// Only these four characters count as blanks around a quoted value.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// `position` is a zero-based index; the message gives it one-based.
[[noreturn]] void Fail(std::string_view what, std::size_t position) {
  throw Error(err::kProviderError,
              fmt::format("Malformed connection text: {} at position {}", what, position + 1));
}

}  // namespace

// Splits on ';' into key=value pairs, skipping blank segments. Only the first '=' splits, so
// "a=x=y;;b='p;q'" gives a → "x=y" and b → "p;q". Keys and unquoted values are trimmed, and pairs
// keep their order, duplicates included.
ConnectionText ConnectionText::Parse(std::string_view text) {
  ConnectionText result;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    while (i < text.size() && text[i] != '=' && text[i] != ';') ++i;
    // A segment without '=' may only be blank. "a=1; ;" passes, while "a=1;b" fails at the end of
    // the text.
    if (i == text.size() || text[i] == ';') {
      if (!TrimWhiteSpace(text.substr(start, i - start)).empty()) Fail("\"=\" expected", i);
      ++i;  // an empty segment
      continue;
    }
    const std::string_view key = TrimWhiteSpace(text.substr(start, i - start));
    if (key.empty()) Fail("empty key", start);
    ++i;  // past "="
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::string value;
    // Inside quotes a doubled quote is one literal quote, so 'it''s' gives it's. After the closing
    // quote only blanks may come before ';' or the end.
    if (i < text.size() && (text[i] == '\'' || text[i] == '"')) {
      const char quote = text[i];
      const std::size_t opening = i++;
      for (;;) {
        if (i == text.size()) Fail("unterminated quoted value", opening);
        if (text[i] == quote) {
          if (i + 1 < text.size() && text[i + 1] == quote) {
            value += quote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
      while (i < text.size() && IsBlank(text[i])) ++i;
      if (i < text.size() && text[i] != ';') Fail("\";\" expected after a quoted value", i);
    } else {
      const std::size_t value_start = i;
      while (i < text.size() && text[i] != ';') ++i;
      value = std::string(TrimWhiteSpace(text.substr(value_start, i - value_start)));
    }
    // At the end of the text this moves `i` one past the size, which ends the loop.
    ++i;  // past ";" (or the end)
    result.pairs_.emplace_back(std::string(key), std::move(value));
  }
  return result;
}

bool IsPgUri(std::string_view text) {
  return StartsWithNoCase(text, "postgresql://") || StartsWithNoCase(text, "postgres://");
}

bool IsPgConnectionText(const ConnectionText& text) {
  if (const std::string* source = text.Find("Data Source"); source && IsPgUri(*source)) {
    return true;
  }
  const std::string* provider = text.Find("Provider");
  return provider != nullptr && EqualsNoCase(*provider, "PostgreSQL");
}

// Keys match without regard to case. The loop keeps overwriting `found`, so a repeated key gives
// its last value, and a missing one gives null.
const std::string* ConnectionText::Find(std::string_view key) const {
  const std::string* found = nullptr;
  for (const auto& [k, v] : pairs_) {
    if (EqualsNoCase(k, key)) found = &v;
  }
  return found;
}

}  // namespace nimbo::db

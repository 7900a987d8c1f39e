// The text rules the component applies, for hosts that want to match them: names compared with
// ASCII letter case ignored (procedures, fields, parameters, connection keys, URI schemes),
// values trimmed of blanks, and record values escaped for HTML markup. Letter case folds for A-Z
// only: every other byte, UTF-8 included, compares as it is, whatever the locale.
#ifndef NIMBO_TEXT_H_
#define NIMBO_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "nimbo/export.h"

namespace nimbo {

constexpr bool IsAsciiLetter(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr char AsciiLower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) noexcept {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text with A-Z lowered.
inline std::string AsciiLowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// The text with a-z raised.
inline std::string AsciiUppered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// Whether two texts are the same but for the letter case of A-Z.
constexpr bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Whether `text` begins with `prefix`, the letter case of A-Z ignored.
constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The text without the leading and trailing characters of `set`.
constexpr std::string_view TrimAny(std::string_view text, std::string_view set) noexcept {
  const std::size_t first = text.find_first_not_of(set);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}
// Without leading and trailing spaces (only " ", as the classic Trim removes).
constexpr std::string_view TrimSpaces(std::string_view text) noexcept { return TrimAny(text, " "); }
// Without leading and trailing blanks: spaces and tabs.
constexpr std::string_view TrimBlanks(std::string_view text) noexcept {
  return TrimAny(text, " \t");
}
// Without leading and trailing white space: spaces, tabs and line breaks.
constexpr std::string_view TrimWhiteSpace(std::string_view text) noexcept {
  return TrimAny(text, " \t\r\n");
}

// The text with & < > " ' replaced by their character references, safe both between tags and
// inside attribute values quoted with either kind of quote; CR and LF become references too, so
// a value never breaks the page's line, and the other control characters but tab become U+FFFD.
// Other bytes pass unchanged.
NIMBO_API std::string HtmlEscape(std::string_view text);
// The same, appended to `out`.
NIMBO_API void AppendHtmlEscaped(std::string_view text, std::string& out);

}  // namespace nimbo

#endif  // NIMBO_TEXT_H_

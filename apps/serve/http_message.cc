// The web host's HTTP messages: header lookup, percent-decoding and query parsing.
#include "serve/http_message.h"

#include <algorithm>

#include "nimbo/text.h"

namespace nimbo::app::serve {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The view is built with length 3 so the NUL byte is part of the set; a plain literal would end at
// the NUL.
bool Unsafe(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

template <typename Headers>
std::string First(const Headers& headers, std::string_view name) {
  // A transparent, case-insensitive lookup, so "host" finds "Host" without building a key string.
  const auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

}  // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  // Bytes are compared lowered and as unsigned, which orders bytes from 0x80 up after ASCII.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
  });
}

std::string PercentDecode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An escape needs two characters after the "%", so "%4" at the end stays as written. For
    // example, "a%2Fb" gives "a/b".
    if (c == '%' && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    // Only a literal "+" becomes a space; "%2B" was decoded above and stays "+".
    out += plus_is_space && c == '+' ? ' ' : c;
  }
  return out;
}

QueryParams ParseQuery(std::string_view query) {
  QueryParams params;
  std::size_t at = 0;
  // The "<=" visits the piece after the last "&" even when it is empty. For example, "a=1&&b"
  // gives a = "1" and b = "", and an empty query gives one empty piece, which is skipped.
  while (at <= query.size()) {
    std::size_t end = query.find('&', at);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(at, end - at);
    const std::size_t equals = piece.find('=');
    // Without "=", substr(0, npos) takes the whole piece as the name; "=x" has an empty name and
    // is skipped.
    const std::string_view name = piece.substr(0, equals);
    if (!name.empty()) {
      params.emplace_back(PercentDecode(name, true),
                          equals == std::string_view::npos
                              ? std::string()
                              : PercentDecode(piece.substr(equals + 1), true));
    }
    at = end + 1;
  }
  return params;
}

std::string HttpRequest::Header(std::string_view name) const { return First(headers, name); }

std::string HttpRequest::Param(std::string_view name) const {
  for (const auto& [key, value] : query) {
    // Linear search with exact case; the first match wins.
    if (key == name) return value;
  }
  return std::string();
}

bool HttpRequest::HasParam(std::string_view name) const {
  return std::any_of(query.begin(), query.end(),
                     [&](const auto& param) { return param.first == name; });
}

void HttpResponse::SetHeader(std::string name, std::string value) {
  // A refused line is dropped silently, so callers cannot tell it was not added.
  if (name.empty() || Unsafe(name) || Unsafe(value)) return;
  headers.emplace(std::move(name), std::move(value));
}

void HttpResponse::SetContent(std::string content, std::string content_type) {
  body = std::move(content);
  // All earlier Content-Type lines are erased, so at most one remains; an unsafe type leaves none.
  headers.erase("Content-Type");
  SetHeader("Content-Type", std::move(content_type));
}

std::string HttpResponse::Header(std::string_view name) const { return First(headers, name); }

}  // namespace nimbo::app::serve

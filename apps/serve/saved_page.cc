// Saved pages carry their pictures: the page's own picture files become data: URIs.
#include "serve/saved_page.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>
#include <system_error>

#include "nimbo/text.h"
#include "serve/assets.h"

namespace nimbo::app::serve {

namespace {

std::string Base64(std::string_view bytes) {
  // This is the standard Base64 alphabet with '=' padding: every 3 bytes become 4 digits.
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // This is the exact output length; for example, 4 bytes need 8 digits.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += kDigits[(n >> 6) & 63];
    out += kDigits[n & 63];
  }
  // One byte left over gives 2 digits and "==", and two bytes give 3 digits and "=". For example,
  // "M" (0x4D) gives n = 0x4D0000, then digits 19 and 16, which is "TQ==".
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The content type of a picture a saved page carries inline, by its file's name; nothing for
// any other file (an SVG is left as a link: it is a document of its own, not a bitmap).
std::string_view ImageTypeByExtension(std::string_view name) {
  const std::string_view type = ContentTypeFor(name);
  for (const std::string_view picture :
       {"image/gif", "image/png", "image/jpeg", "image/webp", "image/bmp"}) {
    if (type == picture) return type;
  }
  return {};
}

}  // namespace

std::string InlineImages(const std::string& html, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  // Each picture may be at most 2 MiB, and all data URIs together may add at most 32 MiB to the
  // page.
  constexpr std::uintmax_t kMaxPicture = 2u << 20;
  constexpr std::size_t kMaxAdded = 32u << 20;
  // Each name is looked up once, and a failed name is also remembered, so a picture repeated in
  // the page is read only once.
  std::map<std::string, std::string> done;  // name -> data URI ("" when not inlined)
  std::string out;
  out.reserve(html.size());
  std::size_t added = 0;
  std::size_t at = 0;
  while (at < html.size()) {
    const std::size_t tag = html.find('<', at);
    // The check needs "<img" plus one more character, so a '<' in the last four characters ends
    // the scan and the rest is copied at the end.
    if (tag == std::string::npos || tag + 4 >= html.size()) break;
    const bool img = AsciiLower(html[tag + 1]) == 'i' && AsciiLower(html[tag + 2]) == 'm' &&
                     AsciiLower(html[tag + 3]) == 'g' &&
                     std::isspace(static_cast<unsigned char>(html[tag + 4]));
    const std::size_t end = img ? html.find('>', tag) : std::string::npos;
    // For a tag that is not an img, or has no closing '>', only the text through the '<' is copied
    // and the scan goes on after it.
    if (end == std::string::npos) {
      out.append(html, at, tag + 1 - at);
      at = tag + 1;
      continue;
    }
    // The src attribute inside the tag: quoted or not.
    std::size_t src = std::string::npos;
    for (std::size_t i = tag + 4; i + 4 <= end; ++i) {
      // The whitespace required before "src=" keeps an attribute such as "data-src=" from
      // matching.
      if (std::isspace(static_cast<unsigned char>(html[i - 1])) && AsciiLower(html[i]) == 's' &&
          AsciiLower(html[i + 1]) == 'r' && AsciiLower(html[i + 2]) == 'c' && html[i + 3] == '=') {
        src = i + 4;
        break;
      }
    }
    // An attribute written as "src=" just before '>' has no value, so the tag is copied unchanged.
    if (src == std::string::npos || src >= end) {
      out.append(html, at, end + 1 - at);
      at = end + 1;
      continue;
    }
    const char quote = html[src] == '"' || html[src] == '\'' ? html[src] : '\0';
    const std::size_t value = quote ? src + 1 : src;
    std::size_t value_end = value;
    while (value_end < end &&
           (quote ? html[value_end] != quote
                  : !std::isspace(static_cast<unsigned char>(html[value_end])))) {
      ++value_end;
    }
    const std::string name = html.substr(value, value_end - value);
    auto found = done.find(name);
    if (found == done.end()) {
      std::string uri;
      const std::string_view type = ImageTypeByExtension(name);
      // Only a bare file name with a picture type qualifies. A separator, a drive colon or an
      // embedded NUL (the string is built with length 4 to include it) leaves the source as
      // written.
      const bool plain = !name.empty() && !type.empty() &&
                         name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
      std::error_code ec;
      const fs::path file = plain ? fs::canonical(folder / name, ec) : fs::path();
      // The canonical path resolves links, so a name that leads out of the folder fails the parent
      // check. The size is checked against the bound before any byte is read.
      if (plain && !ec && file.parent_path() == folder && fs::is_regular_file(file, ec) &&
          fs::file_size(file, ec) <= kMaxPicture && !ec) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        // A file that failed to open leaves failbit set without eof, and gets no URI.
        if (in.good() || in.eof()) {
          uri = "data:" + std::string(type) + ";base64," + Base64(bytes);
        }
      }
      found = done.emplace(name, std::move(uri)).first;
    }
    // A picture that would push the total past the bound stays a link, but later smaller ones may
    // still fit.
    if (found->second.empty() || added + found->second.size() > kMaxAdded) {
      out.append(html, at, end + 1 - at);
    } else {
      // Only the value is replaced: the opening quote stays before it, and the closing quote and
      // the rest of the tag are copied after it.
      out.append(html, at, value - at);
      out += found->second;
      out.append(html, value_end, end + 1 - value_end);
      added += found->second.size();
    }
    at = end + 1;
  }
  // The text after the last handled tag is copied as it is.
  if (at < html.size()) out.append(html, at, std::string::npos);
  return out;
}

}  // namespace nimbo::app::serve

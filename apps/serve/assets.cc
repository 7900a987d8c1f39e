// Lookup of the compiled-in assets and the content types the web host serves files with.
#include "serve/assets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "nimbo/text.h"

namespace nimbo::app::serve {

// Linear search by exact, case-sensitive name; returns nullptr when no asset matches, otherwise a
// pointer into the list Assets() gives.
const Asset* FindAsset(std::string_view name) {
  const auto& assets = Assets();
  const auto it = std::find_if(assets.begin(), assets.end(),
                               [name](const Asset& asset) { return asset.name == name; });
  return it == assets.end() ? nullptr : &*it;
}

std::string_view ContentTypeFor(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes = {{
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".gif", "image/gif"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".bmp", "image/bmp"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // The suffix starts at the last dot and is lowercased before an exact compare, so "Logo.PNG"
  // yields ".png" and image/png, while "v1.2/readme" yields ".2/readme" and matches nothing.
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string ext = AsciiLowered(name.substr(dot));
    for (const auto& [suffix, type] : kTypes) {
      if (ext == suffix) return type;
    }
  }
  // Reached for a name with no dot or with a suffix the table does not list.
  return "application/octet-stream";
}

}  // namespace nimbo::app::serve

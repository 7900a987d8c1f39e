// Small text helpers shared across subsystems (case folding and trimming are public, in
// nimbo/text.h).
#ifndef NIMBO_SRC_VALUES_TEXT_UTIL_H_
#define NIMBO_SRC_VALUES_TEXT_UTIL_H_

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

#include "nimbo/text.h"

namespace nimbo {

// Appends a non-negative number in decimal, zero-padded to at least `width` digits.
inline void AppendZeroPadded(std::string& out, int value, int width) {
  char digits[16];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  const int count = static_cast<int>(end.ptr - digits);
  if (count < width) out.append(static_cast<std::size_t>(width - count), '0');
  out.append(digits, end.ptr);
}

}  // namespace nimbo

#endif  // NIMBO_SRC_VALUES_TEXT_UTIL_H_

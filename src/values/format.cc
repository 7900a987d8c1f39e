// Format: the value-to-text entry points of the format-pattern language, and the process-wide
// regional settings they read.
#include "nimbo/format.h"

#include <string>
#include <string_view>
#include <utility>

#include "nimbo/date.h"
#include "nimbo/error.h"
#include "values/format_pattern.h"

namespace nimbo {
namespace {

// A single function-local static holds the settings and is built on first use.
// CurrentRegionalSettings reads it, and SetRegionalSettings replaces it whole, so every render
// after a replacement sees the new names and marks.
RegionalSettings& Settings() {
  static RegionalSettings settings;
  return settings;
}

using format_internal::CompiledFor;
using format_internal::CompiledPattern;

// The bounds are inclusive; FormatText uses this to refuse an out-of-range number as a date.
bool InDateRange(double serial) { return serial >= kMinDateSerial && serial <= kMaxDateSerial; }

// The pattern's is_date picks the renderer: the date one takes the number as a Date serial. Both
// renderers read the current regional settings.
std::string Render(const CompiledPattern& compiled, double number) {
  std::string out;
  if (compiled.is_date) {
    format_internal::RenderDate(compiled, Date{number}, CurrentRegionalSettings(), out);
  } else {
    format_internal::RenderNumber(compiled, number, CurrentRegionalSettings(), out);
  }
  return out;
}

}  // namespace

const RegionalSettings& CurrentRegionalSettings() { return Settings(); }

void SetRegionalSettings(RegionalSettings settings) { Settings() = std::move(settings); }

// Object raises kNoSuchMember. Empty gives "" whatever the pattern. Null gives "" with no pattern,
// otherwise the pattern's null_text. Text, and bytes through their ToText form, go to FormatText;
// a date goes to FormatDate. Every other type becomes a double and is formatted as a number.
std::string Format(const Variant& value, std::string_view pattern) {
  switch (value.type()) {
    case VarType::kObject:
      throw Error(err::kNoSuchMember);
    case VarType::kEmpty:
      return std::string();
    case VarType::kNull:
      return pattern.empty() ? std::string() : CompiledFor(pattern).null_text;
    case VarType::kString:
      return format_internal::FormatText(value.str(), pattern);
    case VarType::kBytes:
      return format_internal::FormatText(value.ToText(), pattern);
    case VarType::kDate:
      return FormatDate(value.date(), pattern);
    default:
      break;
  }
  // With no pattern, a number keeps its default text rather than being formatted.
  if (pattern.empty()) return value.ToText();
  return FormatNumber(value.ToDouble(), pattern);
}

std::string FormatNumber(double value, std::string_view pattern) {
  if (pattern.empty()) return DoubleToText(value);
  return Render(CompiledFor(pattern), value);
}

std::string FormatDate(Date date, std::string_view pattern) {
  if (pattern.empty()) return DateToText(date);
  return Render(CompiledFor(pattern), date.serial);
}

namespace format_internal {

// A text is read as a number first, then as a date. A text that is neither comes back unchanged,
// as does a number out of range under a date pattern. For example, "12" under a date pattern is
// serial 12, which is 11 January 1900.
std::string FormatText(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return std::string(text);
  double number = 0;
  if (std::optional<double> parsed = ParseNumber(text)) {
    number = *parsed;
    // A number read as a date must be one a Date can hold; otherwise it is no date at all.
    if (CompiledFor(pattern).is_date && !InDateRange(number)) return std::string(text);
  } else if (std::optional<Date> date = ParseDate(text)) {
    number = date->serial;
  } else {
    return std::string(text);
  }
  return Render(CompiledFor(pattern), number);
}

}  // namespace format_internal
}  // namespace nimbo

// Rendering dates with a compiled date pattern, reading names, designators and separators from
// the regional settings.
#include <string>

#include "nimbo/date.h"
#include "values/format_pattern.h"
#include "values/text_util.h"

namespace nimbo::format_internal {
namespace {

// 0 and 12 give 12, and 13 to 23 give 1 to 11; for example, hour 15 gives 3.
int Hour12(int hour) { return hour % 12 == 0 ? 12 : hour % 12; }

// Weeks start on Sunday; the week holding 1 January is week 1.
int WeekOfYear(const DateParts& parts) {
  // This finds the weekday of 1 January (0 = Sunday), where parts.weekday runs 1 = Sunday to 7.
  // The added 7 and second modulo keep the value non-negative, because % of a negative number is
  // negative. For example, day_of_year 10 on a Tuesday (3) gives (3-1-9)%7 = 0, so 1 January was a
  // Sunday, and the week is (9+0)/7+1 = 2.
  const int jan1_weekday = ((parts.weekday - 1 - (parts.day_of_year - 1)) % 7 + 7) % 7;  // 0 = Sun
  return (parts.day_of_year - 1 + jan1_weekday) / 7 + 1;
}

// The order is always month, day, then a four-digit year, whatever the region; only the separator
// comes from the settings. Month and day have no leading zero.
void AppendShortDate(std::string& out, const DateParts& parts, const RegionalSettings& settings) {
  AppendZeroPadded(out, parts.month, 1);
  out += settings.date_separator;
  AppendZeroPadded(out, parts.day, 1);
  out += settings.date_separator;
  AppendZeroPadded(out, parts.year, 4);
}

}  // namespace

// Each part appends in pattern order to out, which is never cleared. SplitDate throws kOverflow
// for a serial beyond the date range with its one day of slack.
void RenderDate(const CompiledPattern& pattern, Date date, const RegionalSettings& settings,
                std::string& out) {
  const DateParts parts = SplitDate(date);
  // The compiled date pattern must hold at least one section; only the first is used.
  const DateSection& section = pattern.dates.front();
  for (const DatePart& part : section.parts) {
    switch (part.code) {
      case DateCode::kLiteral:
        out += part.text;
        break;
      case DateCode::kDay:
        AppendZeroPadded(out, parts.day, 1);
        break;
      case DateCode::kDay2:
        AppendZeroPadded(out, parts.day, 2);
        break;
      case DateCode::kWeekdayAbbrev:
        // weekday runs 1 to 7 and month 1 to 12, so each name table is indexed one lower.
        out += settings.day_abbrevs[parts.weekday - 1];
        break;
      case DateCode::kWeekdayName:
        out += settings.day_names[parts.weekday - 1];
        break;
      case DateCode::kShortDate:
        AppendShortDate(out, parts, settings);
        break;
      // The long date is built in a fixed shape, not from a regional pattern: full weekday name,
      // comma, full month name, day, comma, four-digit year.
      case DateCode::kLongDate:
        out += settings.day_names[parts.weekday - 1];
        out += ", ";
        out += settings.month_names[parts.month - 1];
        out += ' ';
        AppendZeroPadded(out, parts.day, 1);
        out += ", ";
        AppendZeroPadded(out, parts.year, 4);
        break;
      case DateCode::kWeekday:
        AppendZeroPadded(out, parts.weekday, 1);
        break;
      case DateCode::kWeekOfYear:
        AppendZeroPadded(out, WeekOfYear(parts), 1);
        break;
      case DateCode::kMonth:
        AppendZeroPadded(out, parts.month, 1);
        break;
      case DateCode::kMonth2:
        AppendZeroPadded(out, parts.month, 2);
        break;
      case DateCode::kMonthAbbrev:
        out += settings.month_abbrevs[parts.month - 1];
        break;
      case DateCode::kMonthName:
        out += settings.month_names[parts.month - 1];
        break;
      case DateCode::kQuarter:
        AppendZeroPadded(out, (parts.month - 1) / 3 + 1, 1);
        break;
      case DateCode::kDayOfYear:
        AppendZeroPadded(out, parts.day_of_year, 1);
        break;
      case DateCode::kYear2:
        // Only the last two digits are kept, zero-padded: 2005 gives "05".
        AppendZeroPadded(out, parts.year % 100, 2);
        break;
      case DateCode::kYear4:
        AppendZeroPadded(out, parts.year, 4);
        break;
      case DateCode::kHour:
        // The hour shows on the 12-hour clock only when the section has an AM/PM part, which sets
        // twelve_hour.
        AppendZeroPadded(out, section.twelve_hour ? Hour12(parts.hour) : parts.hour, 1);
        break;
      case DateCode::kHour2:
        AppendZeroPadded(out, section.twelve_hour ? Hour12(parts.hour) : parts.hour, 2);
        break;
      case DateCode::kMinute:
        AppendZeroPadded(out, parts.minute, 1);
        break;
      case DateCode::kMinute2:
        AppendZeroPadded(out, parts.minute, 2);
        break;
      case DateCode::kSecond:
        AppendZeroPadded(out, parts.second, 1);
        break;
      case DateCode::kSecond2:
        AppendZeroPadded(out, parts.second, 2);
        break;
      case DateCode::kAmPmRegional:
        out += parts.hour < 12 ? settings.am : settings.pm;
        break;
      case DateCode::kAmPmFixed:
        // The fixed form uses the pattern's own pair: part.text before noon and part.alt from noon
        // on.
        out += parts.hour < 12 ? part.text : part.alt;
        break;
      case DateCode::kGeneral:
        // The general form is the default date text, which takes no regional names or separators.
        out += DateToText(date);
        break;
      case DateCode::kDateSeparator:
        out += settings.date_separator;
        break;
      case DateCode::kTimeSeparator:
        out += settings.time_separator;
        break;
    }
  }
}

}  // namespace nimbo::format_internal

// Reading format patterns into their compiled form, and the per-thread cache of compiled
// patterns that makes repeated formatting with the same pattern cheap.
#include "values/format_pattern.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nimbo/text.h"

namespace nimbo::format_internal {
namespace {

// The length of a quoted literal ("...") or an escaped character (\x) starting at `pos`, or 0.
// The text it stands for goes to `literal`.
std::size_t ReadQuoted(std::string_view text, std::size_t pos, std::string* literal) {
  // A backslash takes the next character as literal text, so "\d" returns 2 and appends "d". The
  // lone backslash at the end still returns 1, so callers keep moving.
  if (text[pos] == '\\') {
    if (pos + 1 >= text.size()) return 1;  // a lone backslash at the end shows nothing
    literal->push_back(text[pos + 1]);
    return 2;
  }
  // A quote with no closing quote runs to the end of the text. At pos 0, the text "ab"c returns 4
  // and appends ab, while an unclosed "ab returns 3 and also appends ab.
  if (text[pos] == '"') {
    const std::size_t close = text.find('"', pos + 1);
    const std::size_t end = close == std::string_view::npos ? text.size() : close;
    literal->append(text.substr(pos + 1, end - pos - 1));
    return (close == std::string_view::npos ? text.size() : close + 1) - pos;
  }
  return 0;
}

// The sections of a pattern, split at the semicolons outside quotes.
std::vector<std::string_view> SplitSections(std::string_view pattern) {
  std::vector<std::string_view> sections;
  std::size_t start = 0;
  std::size_t i = 0;
  std::string ignored;
  while (i < pattern.size()) {
    // Quoted text is stepped over whole, so a semicolon inside quotes or after a backslash does
    // not split. For example, 0;"a;b" gives the two sections 0 and "a;b".
    if (std::size_t quoted = ReadQuoted(pattern, i, &ignored)) {
      i += quoted;
    } else if (pattern[i] == ';') {
      sections.push_back(pattern.substr(start, i - start));
      start = ++i;
    } else {
      ++i;
    }
  }
  // The last piece is always pushed. So an empty pattern gives one empty section, and "0;" gives
  // the sections 0 and an empty one.
  sections.push_back(pattern.substr(start));
  // Any sections past the fourth are dropped.
  if (sections.size() > 4) sections.resize(4);
  return sections;
}

// The length of an AM/PM code at `pos` ("AM/PM", "A/P", "AMPM" in any case), or 0.
std::size_t AmPmLength(std::string_view text, std::size_t pos) {
  // The match ignores case. The length tells the kinds apart: 4 means the regional AMPM, and 5 or
  // 3 mean the letters are written out.
  if (StartsWithNoCase(text.substr(pos), "am/pm")) return 5;
  if (StartsWithNoCase(text.substr(pos), "ampm")) return 4;
  if (StartsWithNoCase(text.substr(pos), "a/p")) return 3;
  return 0;
}

// These are the letters that begin date codes, in either case.
bool IsDateLetter(char c) {
  switch (AsciiLower(c)) {
    case 'd':
    case 'm':
    case 'y':
    case 'h':
    case 'n':
    case 's':
    case 'w':
    case 'q':
    case 'c':
      return true;
    default:
      return false;
  }
}

// One date letter or AM/PM outside quotes is enough to put the whole pattern in the date language.
// For example, 0 sec is read as dates because of s and c, while 0 "sec" stays a number pattern.
bool HasDateCodes(std::string_view pattern) {
  std::string ignored;
  for (std::size_t i = 0; i < pattern.size();) {
    if (std::size_t quoted = ReadQuoted(pattern, i, &ignored)) {
      i += quoted;
      continue;
    }
    if (IsDateLetter(pattern[i]) || AmPmLength(pattern, i) > 0) return true;
    ++i;
  }
  return false;
}

// ---- Number sections -------------------------------------------------------------------------

NumberSection CompileNumberSection(std::string_view text) {
  // Empty is recorded before parsing, so a section written as ";;" can be told apart from one that
  // only held literals.
  NumberSection section;
  section.empty = text.empty();
  std::string literal;
  // Gathered literal characters become one kLiteral part. Every other part calls this first, so
  // literal text keeps its place in the order.
  auto flush = [&] {
    if (literal.empty()) return;
    NumberPart part;
    part.kind = NumberPart::kLiteral;
    part.text = std::move(literal);
    literal.clear();
    section.parts.push_back(std::move(part));
  };
  auto push = [&](NumberPart::Kind kind) {
    flush();
    NumberPart part;
    part.kind = kind;
    section.parts.push_back(std::move(part));
  };
  bool seen_point = false;
  bool in_exponent = false;
  // Commas right after a digit place: between whole-part places they turn grouping on; where
  // the digits end (at the point, the exponent, literal text or the end) each divides by 1000.
  int pending_commas = 0;
  // This is true only right after a whole or fraction place. A comma anywhere else becomes literal
  // text.
  bool after_digit = false;
  int first_zero = -1;  // index of the leftmost "0" among the whole-part places
  std::size_t exponent_index = 0;
  // Commas still pending when the digits end count as scaling. For #,##0,, the first comma turns
  // grouping on, and the last two give thousands_scale 2.
  auto end_digits = [&] {
    section.thousands_scale += pending_commas;
    pending_commas = 0;
    after_digit = false;
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (std::size_t quoted = ReadQuoted(text, i, &literal)) {
      // Quoted text ends the digit run, so in 0,"x" the comma scales by 1000 instead of grouping.
      end_digits();
      i += quoted;
      continue;
    }
    if (c == '0' || c == '#') {
      if (in_exponent) {
        // The exponent's places follow it directly; its zeros are counted once compiled.
        if (c == '0') section.parts[exponent_index].text.push_back('0');
      } else if (!seen_point) {
        if (pending_commas > 0) section.grouping = true;
        // This keeps only the leftmost "0". Every place after it is shown too, as computed below.
        if (c == '0' && first_zero < 0) first_zero = section.int_places;
        ++section.int_places;
        push(NumberPart::kIntDigit);
      } else {
        ++section.frac_places;
        // min_frac reaches the last "0", so 0.0#0 gives min_frac 3. The "#" lying between the
        // zeros is shown as well.
        if (c == '0') section.min_frac = section.frac_places;
        push(NumberPart::kFracDigit);
      }
      pending_commas = 0;
      // Inside the exponent this stays false, so a comma after exponent places is literal text.
      after_digit = !in_exponent;
      ++i;
      continue;
    }
    if (c == ',' && after_digit) {
      ++pending_commas;
      ++i;
      continue;
    }
    // A second point, or a point after the exponent, falls through and becomes literal text.
    if (c == '.' && !seen_point && !in_exponent) {
      end_digits();
      seen_point = true;
      push(NumberPart::kPoint);
      ++i;
      continue;
    }
    // E counts as an exponent only when a sign and a digit place follow it and some digit place
    // comes before it. Otherwise it is literal text; for example, E+0 alone is literal.
    if ((c == 'E' || c == 'e') && !in_exponent && i + 2 < text.size() &&
        (text[i + 1] == '+' || text[i + 1] == '-') && (text[i + 2] == '0' || text[i + 2] == '#') &&
        section.int_places + section.frac_places > 0) {
      end_digits();
      seen_point = true;  // no decimal point after the exponent
      in_exponent = true;
      section.scientific = true;
      // This empties any pending literal so it comes before the exponent part.
      flush();
      NumberPart part;
      part.kind = NumberPart::kExponent;
      part.text = std::string(1, c);  // the letter, then one "0" per zero place (counted above)
      part.exponent_plus = text[i + 1] == '+';
      // The index is kept so that the "0" places read next can append to this part.
      exponent_index = section.parts.size();
      section.parts.push_back(std::move(part));
      // This skips only the letter and the sign. The places after them go through the digit branch
      // with in_exponent set.
      i += 2;
      continue;
    }
    // Any other character ends the digit run and becomes literal text. '%' also stays in the text,
    // so it prints as well as scaling.
    end_digits();
    if (c == '%') section.percent = true;
    literal.push_back(c);
    ++i;
  }
  end_digits();
  flush();
  for (NumberPart& part : section.parts) {
    if (part.kind == NumberPart::kExponent) {
      // For 0E+00 the text is "E00", which gives 2 exponent digits. For 0E+# there are no zeros,
      // so the least number is 1.
      const int zeros = static_cast<int>(part.text.size()) - 1;
      part.exponent_digits = zeros > 0 ? zeros : 1;
      part.text.resize(1);
    }
  }
  // For ##0, first_zero is 2 and int_places is 3, so min_int is 1. A pattern with no "0" before
  // the point gives 0.
  section.min_int = first_zero < 0 ? 0 : section.int_places - first_zero;
  // #,##0.00 is plain. Pattern 0 "kg" is not plain because of its literal, and neither is 0,
  // because of its scale, nor .00, which has no whole places.
  section.plain = section.int_places > 0 && !section.scientific && !section.percent &&
                  section.thousands_scale == 0;
  for (const NumberPart& part : section.parts) {
    if (part.kind == NumberPart::kPoint) section.point = true;
    if (part.kind == NumberPart::kLiteral || part.kind == NumberPart::kExponent) {
      section.plain = false;
    }
  }
  return section;
}

// ---- Date sections ---------------------------------------------------------------------------

std::size_t RunLength(std::string_view text, std::size_t pos) {
  // The run ignores case, so dDd has length 3.
  const char letter = AsciiLower(text[pos]);
  std::size_t end = pos;
  while (end < text.size() && AsciiLower(text[end]) == letter) ++end;
  return end - pos;
}

bool IsHour(DateCode code) { return code == DateCode::kHour || code == DateCode::kHour2; }
bool IsSecond(DateCode code) { return code == DateCode::kSecond || code == DateCode::kSecond2; }
// Literals and separators are not codes. The search for a neighbour of "m" looks past them.
bool IsCode(DateCode code) {
  return code != DateCode::kLiteral && code != DateCode::kDateSeparator &&
         code != DateCode::kTimeSeparator;
}

DateSection CompileDateSection(std::string_view text) {
  DateSection section;
  std::string literal;
  auto flush = [&] {
    if (literal.empty()) return;
    DatePart part;
    part.text = std::move(literal);
    literal.clear();
    section.parts.push_back(std::move(part));
  };
  auto push = [&](DateCode code) {
    flush();
    DatePart part;
    part.code = code;
    section.parts.push_back(std::move(part));
  };
  for (std::size_t i = 0; i < text.size();) {
    // Quoted pieces and plain characters next to them join the same buffer, so they come out as
    // one literal part.
    if (std::size_t quoted = ReadQuoted(text, i, &literal)) {
      i += quoted;
      continue;
    }
    const char c = AsciiLower(text[i]);
    // This is checked before the date letters so that the "M" of AM/PM is not read as a month.
    if (std::size_t ampm = AmPmLength(text, i)) {
      if (ampm == 4) {
        push(DateCode::kAmPmRegional);
      } else {
        flush();
        DatePart part;
        part.code = DateCode::kAmPmFixed;
        // AM/PM gives text AM and alt PM. a/p gives text a and alt p, keeping the case as written.
        const std::size_t half = ampm == 5 ? 2 : 1;
        part.text = std::string(text.substr(i, half));
        part.alt = std::string(text.substr(i + half + 1, half));
        section.parts.push_back(std::move(part));
      }
      section.twelve_hour = true;
      i += ampm;
      continue;
    }
    if (!IsDateLetter(c)) {
      if (c == '/') {
        push(DateCode::kDateSeparator);
      } else if (c == ':') {
        push(DateCode::kTimeSeparator);
      } else {
        literal.push_back(text[i]);
      }
      ++i;
      continue;
    }
    std::size_t run = RunLength(text, i);
    switch (c) {
      case 'd': {
        static constexpr DateCode kByLength[] = {DateCode::kDay,           DateCode::kDay2,
                                                 DateCode::kWeekdayAbbrev, DateCode::kWeekdayName,
                                                 DateCode::kShortDate,     DateCode::kLongDate};
        // The index is the run length minus 1. Runs longer than six use the longest code and still
        // use up the whole run, so seven d's give one kLongDate.
        push(kByLength[(run > 6 ? 6 : run) - 1]);
        break;
      }
      case 'm': {
        static constexpr DateCode kByLength[] = {DateCode::kMonth, DateCode::kMonth2,
                                                 DateCode::kMonthAbbrev, DateCode::kMonthName};
        push(kByLength[(run > 4 ? 4 : run) - 1]);
        break;
      }
      case 'y':
        // yyy gives kYear2 and leaves one y, which becomes kDayOfYear. Runs of four or more use up
        // every y and give one kYear4.
        if (run >= 4) {
          push(DateCode::kYear4);
        } else if (run >= 2) {
          push(DateCode::kYear2);
          run = 2;  // a third "y" starts a code of its own
        } else {
          push(DateCode::kDayOfYear);
        }
        break;
      case 'h':
        // A run of two or more h's, and likewise n, s or w below, gives the two-letter code and is
        // used up whole, so hhh is one kHour2.
        push(run == 1 ? DateCode::kHour : DateCode::kHour2);
        break;
      case 'n':
        push(run == 1 ? DateCode::kMinute : DateCode::kMinute2);
        break;
      case 's':
        push(run == 1 ? DateCode::kSecond : DateCode::kSecond2);
        break;
      case 'w':
        push(run == 1 ? DateCode::kWeekday : DateCode::kWeekOfYear);
        break;
      case 'q':
        push(DateCode::kQuarter);
        // q and c use up one letter each, so qq gives two quarter parts.
        run = 1;
        break;
      default:
        push(DateCode::kGeneral);
        run = 1;
        break;  // 'c'
    }
    i += run;
  }
  flush();
  // "m" and "mm" are minutes right after an hour code or right before a seconds code.
  std::vector<DatePart>& parts = section.parts;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (parts[k].code != DateCode::kMonth && parts[k].code != DateCode::kMonth2) continue;
    bool minutes = false;
    // The search looks back to the nearest real code only, so h:mm gives minutes and d m gives a
    // month. If the backward search does not find minutes, the next code is checked. For example,
    // mm:ss gives minutes and mm/dd gives a month.
    for (std::size_t j = k; j-- > 0;) {
      if (IsCode(parts[j].code)) {
        minutes = IsHour(parts[j].code);
        break;
      }
    }
    for (std::size_t j = k + 1; !minutes && j < parts.size(); ++j) {
      if (IsCode(parts[j].code)) {
        minutes = IsSecond(parts[j].code);
        break;
      }
    }
    if (minutes) {
      parts[k].code = parts[k].code == DateCode::kMonth ? DateCode::kMinute : DateCode::kMinute2;
    }
  }
  return section;
}

// The literal text of a section, for the Null section.
std::string LiteralText(std::string_view text) {
  // Every character is copied as text, date letters included. Quotes are removed and escapes
  // resolved, so "n/a" gives n/a.
  std::string result;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t quoted = ReadQuoted(text, i, &result)) {
      i += quoted;
    } else {
      result.push_back(text[i++]);
    }
  }
  return result;
}

CompiledPattern Compile(std::string_view pattern) {
  CompiledPattern compiled;
  // One language applies to every section. In 0;d both sections are compiled as dates.
  compiled.is_date = HasDateCodes(pattern);
  const std::vector<std::string_view> sections = SplitSections(pattern);
  for (std::string_view section : sections) {
    if (compiled.is_date) {
      compiled.dates.push_back(CompileDateSection(section));
    } else {
      compiled.numbers.push_back(CompileNumberSection(section));
    }
  }
  // Null text exists only when there is a fourth section. Otherwise it stays empty.
  if (sections.size() == 4) compiled.null_text = LiteralText(sections[3]);
  return compiled;
}

// is_transparent together with std::equal_to<> lets find take a string_view without building a
// std::string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// A few dozen patterns are in use at any time (the fixed ones plus the user's DateFormat);
// the cache is simply emptied should a caller ever use more.
class PatternCache {
 public:
  const CompiledPattern& Get(std::string_view pattern) {
    // Asking again for the same pattern as the last call returns at once, without hashing.
    if (last_ != nullptr && pattern == last_key_) return *last_;
    auto found = map_.find(pattern);
    if (found == map_.end()) {
      // When the cache is full, every entry is destroyed at once. This is why a returned reference
      // lasts only until the next call.
      if (map_.size() >= kCapacity) map_.clear();
      found =
          map_.emplace(std::string(pattern), std::make_unique<CompiledPattern>(Compile(pattern)))
              .first;
    }
    // last_key_ views the map's own key string. Map nodes do not move on rehash, so the view holds
    // until the entry is erased, and it is reset here after any clear.
    last_key_ = found->first;
    last_ = found->second.get();
    return *last_;
  }

 private:
  static constexpr std::size_t kCapacity = 64;
  std::unordered_map<std::string, std::unique_ptr<CompiledPattern>, TextHash, std::equal_to<>> map_;
  std::string_view last_key_;  // points into map_'s key, valid while the entry lives
  const CompiledPattern* last_ = nullptr;
};

}  // namespace

const CompiledPattern& CompiledFor(std::string_view pattern) {
  // Each thread has its own cache, so Get needs no lock.
  thread_local PatternCache cache;
  return cache.Get(pattern);
}

}  // namespace nimbo::format_internal

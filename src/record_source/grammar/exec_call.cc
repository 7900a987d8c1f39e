// Tokenizer and parser of procedure calls, and the matching of arguments to parameters.
#include "record_source/grammar/exec_call.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <system_error>

#include "nimbo/error.h"
#include "nimbo/record_source.h"
#include "nimbo/text.h"
#include "record_source/result_table.h"
#include "record_source/sql_text.h"

namespace nimbo::db {
namespace {

// Every parse error goes through here. The 0-based index is reported plus one, so a fault at the
// first character reads "position 1". The function never returns.
[[noreturn]] void Malformed(std::string_view what, std::size_t index) {
  throw Error(err::kCommandError,
              fmt::format("Malformed EXEC call: {} at position {}", what, index + 1));
}

// kEnd is the default kind, so a default-constructed Token is already an end token. kOther takes
// any single character the grammar has no use for, and the parser reports it as unexpected or
// expected-value text.
enum class TokenKind { kEnd, kWord, kParameter, kNumber, kString, kComma, kEquals, kOther };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string_view text;  // as written
  std::size_t index = 0;  // where it starts, from 0
  std::string value;      // a string's content with doubled quotes undone
};

// Hands out tokens on demand. Each token's text is a view into the lexer's text, so that text must
// outlive both the lexer and its tokens.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // Skips only blanks, not SQL comments. So unlike LeadingKeyword, a "--" before EXEC comes out as
  // kOther characters and fails the call.
  Token Next() {
    while (i_ < text_.size() && IsBlank(text_[i_])) ++i_;
    Token token;
    token.index = i_;
    // At the end of the text the token index equals the text size, so "missing" errors point one
    // past the last character.
    if (i_ == text_.size()) return token;
    const char c = text_[i_];
    if (IsWordStart(c)) {
      while (i_ < text_.size() && IsWordChar(text_[i_])) ++i_;
      token.kind = TokenKind::kWord;
    } else if (c == '@') {
      ++i_;
      while (i_ < text_.size() && IsWordChar(text_[i_])) ++i_;
      if (i_ == token.index + 1) Malformed("a parameter name is missing after \"@\"", token.index);
      token.kind = TokenKind::kParameter;
    } else if (IsDigit(c) || c == '.' || ((c == '-' || c == '+') && StartsNumber(i_ + 1))) {
      // A dot with no digit after it, as in "dbo.proc", is a single kOther character.
      if (c == '.' && !StartsNumber(i_)) {
        ++i_;
        token.kind = TokenKind::kOther;
      } else {
        ReadNumber(token.index);
        token.kind = TokenKind::kNumber;
      }
    } else if (c == '\'') {
      token.value = ReadString();
      token.kind = TokenKind::kString;
    } else if (c == ',') {
      ++i_;
      token.kind = TokenKind::kComma;
    } else if (c == '=') {
      ++i_;
      token.kind = TokenKind::kEquals;
    } else {
      ++i_;
      token.kind = TokenKind::kOther;
    }
    // The text spans the whole token as written, quotes and sign included. ReadValue depends on
    // this to see the sign.
    token.text = text_.substr(token.index, i_ - token.index);
    return token;
  }

 private:
  // Whether a number's digits start at `i` ("5", ".5").
  bool StartsNumber(std::size_t i) const {
    if (i < text_.size() && IsDigit(text_[i])) return true;
    return i + 1 < text_.size() && text_[i] == '.' && IsDigit(text_[i + 1]);
  }

  void SkipDigits() {
    while (i_ < text_.size() && IsDigit(text_[i_])) ++i_;
  }

  void ReadNumber(std::size_t start) {
    if (text_[i_] == '-' || text_[i_] == '+') ++i_;
    SkipDigits();
    if (i_ < text_.size() && text_[i_] == '.') {
      ++i_;
      SkipDigits();
    }
    if (i_ < text_.size() && (text_[i_] == 'e' || text_[i_] == 'E')) {
      ++i_;
      if (i_ < text_.size() && (text_[i_] == '-' || text_[i_] == '+')) ++i_;
      // An exponent marker needs digits, so "1e" and "1e+" are rejected.
      if (i_ == text_.size() || !IsDigit(text_[i_])) Malformed("malformed number", start);
      SkipDigits();
    }
    // A number must not run straight into a word, a dot or a parameter. "12abc", "1.2.3" and "5@x"
    // are errors rather than two tokens.
    if (i_ < text_.size() && (IsWordChar(text_[i_]) || text_[i_] == '.' || text_[i_] == '@')) {
      Malformed("malformed number", start);
    }
  }

  // Expects i_ at the opening quote. A doubled quote appends one quote and the search goes on, so
  // 'it''s' gives it's and i_ ends past the final quote.
  std::string ReadString() {
    const std::size_t opening = i_++;
    std::string value;
    for (;;) {
      const std::size_t quote = text_.find('\'', i_);
      if (quote == std::string_view::npos) Malformed("unterminated string starting", opening);
      value.append(text_.substr(i_, quote - i_));
      i_ = quote + 1;
      if (i_ < text_.size() && text_[i_] == '\'') {
        value += '\'';
        ++i_;
        continue;
      }
      return value;
    }
  }

  std::string_view text_;
  std::size_t i_ = 0;
};

bool IsKeyword(const Token& token, std::string_view keyword) {
  return token.kind == TokenKind::kWord && EqualsNoCase(token.text, keyword);
}

// Only used to tell a missing comma apart from other stray text after a value.
bool StartsArgument(const Token& token) {
  return token.kind == TokenKind::kNumber || token.kind == TokenKind::kString ||
         token.kind == TokenKind::kParameter || token.kind == TokenKind::kWord;
}

void ReadValue(const Token& token, CallArgument& argument) {
  switch (token.kind) {
    case TokenKind::kString:
      argument.kind = CallArgument::Kind::kText;
      argument.text = token.value;
      return;
    case TokenKind::kNumber: {
      // from_chars takes no leading "+", hence the strip. An integer is tried first; only if it
      // fails or leaves characters over is the text read as a double. "+42" becomes integer 42,
      // "1e3" becomes real 1000, and "9223372036854775808" overflows int64 and becomes a real.
      std::string_view digits = token.text;
      if (digits.front() == '+') digits.remove_prefix(1);
      const char* end = digits.data() + digits.size();
      std::int64_t integer = 0;
      auto [ptr, ec] = std::from_chars(digits.data(), end, integer);
      if (ec == std::errc() && ptr == end) {
        argument.kind = CallArgument::Kind::kInteger;
        argument.integer = integer;
        return;
      }
      double real = 0;
      auto [real_ptr, real_ec] = std::from_chars(digits.data(), end, real);
      if (real_ec != std::errc() || real_ptr != end || !std::isfinite(real)) {
        Malformed("number out of range", token.index);
      }
      argument.kind = CallArgument::Kind::kReal;
      argument.real = real;
      return;
    }
    default:
      // NULL is a word token matched in any letter case. Any other bare word fails below.
      if (IsKeyword(token, "NULL")) {
        argument.kind = CallArgument::Kind::kNull;
        return;
      }
      if (token.kind == TokenKind::kEnd) Malformed("a value is missing", token.index);
      Malformed("a number, a '...' string or NULL is expected", token.index);
  }
}

}  // namespace

std::string LeadingKeyword(std::string_view text) {
  std::size_t i = SkipBlanksAndComments(text, 0);
  const std::size_t start = i;
  // A text starting with "(" or a digit yields "".
  if (i == text.size() || !IsWordStart(text[i])) return "";
  while (i < text.size() && IsWordChar(text[i])) ++i;
  return AsciiUppered(text.substr(start, i - start));
}

ExecCall ParseExecCall(std::string_view text) {
  Lexer lexer(text);
  Token token = lexer.Next();
  if (!IsKeyword(token, "EXEC")) Malformed("EXEC is expected", token.index);
  token = lexer.Next();
  if (token.kind == TokenKind::kEnd) Malformed("the procedure name is missing", token.index);
  // The name must be one word token. In "dbo.proc" the dot is kOther, so the loop below reports
  // unexpected text.
  if (token.kind != TokenKind::kWord) Malformed("a procedure name is expected", token.index);
  ExecCall call;
  call.procedure = std::string(token.text);

  token = lexer.Next();
  bool named_seen = false;
  while (token.kind != TokenKind::kEnd) {
    CallArgument argument;
    // Taken before the "@" name is consumed, so a named argument's position is where its "@"
    // stands.
    argument.position = token.index + 1;
    if (token.kind == TokenKind::kParameter) {
      // The name keeps its "@". The duplicate check ignores letter case, so "@A = 1, @a = 2"
      // fails.
      argument.name = std::string(token.text);
      for (const CallArgument& earlier : call.arguments) {
        if (EqualsNoCase(earlier.name, argument.name)) {
          Malformed(fmt::format("the argument {} is given twice", argument.name), token.index);
        }
      }
      token = lexer.Next();
      if (token.kind != TokenKind::kEquals) {
        Malformed(fmt::format("\"=\" is expected after {}", argument.name), token.index);
      }
      token = lexer.Next();
      named_seen = true;
    } else if (named_seen) {
      Malformed("a positional argument follows a named one", token.index);
    }
    ReadValue(token, argument);
    call.arguments.push_back(std::move(argument));

    token = lexer.Next();
    // A comma must be followed by another argument, so "EXEC p 1," fails. "EXEC p 1 2" reports the
    // missing comma.
    if (token.kind == TokenKind::kComma) {
      token = lexer.Next();
      if (token.kind == TokenKind::kEnd)
        Malformed("an argument is missing after \",\"", token.index);
    } else if (StartsArgument(token)) {
      Malformed("\",\" is missing", token.index);
    } else if (token.kind != TokenKind::kEnd) {
      Malformed("unexpected text", token.index);
    }
  }
  return call;
}

std::vector<const CallArgument*> MatchArguments(const ExecCall& call,
                                                const std::vector<std::string>& parameters) {
  // Checking the count first keeps every positional slot below parameters.size().
  if (call.arguments.size() > parameters.size()) {
    throw Error(err::kCommandError,
                fmt::format("Procedure {} has {} parameter{} but was given {} argument{}",
                            call.procedure, parameters.size(), parameters.size() == 1 ? "" : "s",
                            call.arguments.size(), call.arguments.size() == 1 ? "" : "s"));
  }
  // One entry per parameter; null means the argument list leaves it unbound.
  std::vector<const CallArgument*> bound(parameters.size(), nullptr);
  std::size_t next_position = 0;
  // The loop assumes positional arguments come first, as ParseExecCall ensures. next_position then
  // counts exactly those arguments, and every slot it yields is in range.
  for (const CallArgument& argument : call.arguments) {
    std::size_t slot = next_position;
    if (argument.name.empty()) {
      ++next_position;
    } else {
      slot = parameters.size();
      // A linear, case-insensitive search. The argument name keeps its "@", so it can only match
      // parameters written with "@".
      for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (EqualsNoCase(parameters[i], argument.name)) {
          slot = i;
          break;
        }
      }
      if (slot == parameters.size()) {
        throw Error(err::kCommandError,
                    fmt::format("Procedure {} has no parameter {}", call.procedure, argument.name));
      }
      // Catches a name aimed at a slot already taken by position. With parameters {"@a","@b"},
      // "EXEC p 1, @a = 2" fails here and reports the position of "@a".
      if (bound[slot] != nullptr) {
        throw Error(err::kCommandError,
                    fmt::format("Parameter {} of procedure {} is given twice (position {})",
                                parameters[slot], call.procedure, argument.position));
      }
    }
    // The result points into call.arguments. It stays valid only while the call lives and its
    // vector is not changed.
    bound[slot] = &argument;
  }
  return bound;
}

}  // namespace nimbo::db

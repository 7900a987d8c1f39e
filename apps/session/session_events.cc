// The component's events as the session's typed calls.
#include "session/session_events.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace nimbo::app {
namespace {

std::string Text(const Variant& value) { return value.IsNull() ? std::string() : value.ToText(); }

struct RunTimeErrorText {
  int number;
  std::string description;
};

// The component reports an operation that stopped on a run-time error as the diagnostic
// "Error: N, description" (N never 0). The text is read back only when it has exactly that
// form, so that writing it again from the number and the description gives the same bytes.
std::optional<RunTimeErrorText> AsRunTimeError(std::string_view text) {
  constexpr std::string_view kPrefix = "Error: ";
  if (text.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  int number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc()) return std::nullopt;
  const std::string_view rest(end, text.data() + text.size() - end);
  if (rest.substr(0, 2) != ", " || std::to_string(number) != text.substr(0, end - text.data())) {
    return std::nullopt;
  }
  return RunTimeErrorText{number, std::string(rest.substr(2))};
}

}  // namespace

void ComponentEvents::ProvideRecordset(const std::string& sSQL, std::shared_ptr<Recordset>& sRS) {
  host_.ProvideRecordset(sSQL, sRS);
}

void ComponentEvents::Busy(bool IsBusy) { host_.Busy(IsBusy); }

void ComponentEvents::OpenForm(const Variant& nFrm, const Variant& nID) {
  host_.OpenForm(Text(nFrm), Text(nID));
}

void ComponentEvents::NimboMessage(const std::string& sMessage) {
  if (sMessage == kMailSentMessage) {
    counter_.MailSent(sMessage);
    host_.MailSent(sMessage);
  } else {
    counter_.NimboMessage(sMessage);
    host_.NimboMessage(sMessage);
  }
}

void ComponentEvents::LogIt(const std::string& AType, const std::string& ANarration) {
  host_.LogIt(AType, ANarration);
}

void ComponentEvents::BlaBla(const std::string& sBlaBla) {
  if (const auto error = AsRunTimeError(sBlaBla)) {
    counter_.RunTimeError(error->number, error->description);
    if (show_diagnostics_) host_.RunTimeError(error->number, error->description);
  } else {
    counter_.BlaBla(sBlaBla);
    if (show_diagnostics_) host_.BlaBla(sBlaBla);
  }
}

}  // namespace nimbo::app

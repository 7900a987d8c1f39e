// The session's typed events: how the component's events become typed calls, which of them
// count as failures (with diagnostics shown or not), and the JSON lines the printing commands
// write for each.
#include "session/session_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "nimbo/variant.h"
#include "session/json_lines.h"

namespace nimbo::app {
namespace {

// Writes down every typed call it hears.
class RecordingEvents : public SessionEvents {
 public:
  // Each entry is the call's name with its arguments joined by "|", so a case can compare the
  // exact sequence of calls with one ElementsAre or IsEmpty; nothing clears it, so every case
  // builds a fresh recorder.
  std::vector<std::string> calls;
  void Busy(bool busy) override { calls.push_back(busy ? "Busy(true)" : "Busy(false)"); }
  // The form and id arrive here as text: the OpenForm case raises a Variant holding 2 and an empty
  // Variant and expects "OpenForm(2|)".
  void OpenForm(const std::string& form, const std::string& id) override {
    calls.push_back("OpenForm(" + form + "|" + id + ")");
  }
  void NimboMessage(const std::string& message) override {
    calls.push_back("NimboMessage(" + message + ")");
  }
  void MailSent(const std::string& message) override {
    calls.push_back("MailSent(" + message + ")");
  }
  void LogIt(const std::string& type, const std::string& narration) override {
    calls.push_back("LogIt(" + type + "|" + narration + ")");
  }
  void BlaBla(const std::string& text) override { calls.push_back("BlaBla(" + text + ")"); }
  // The number and description come parsed out of the diagnostic text, so "Error: 5, " is recorded
  // as "RunTimeError(5|)".
  void RunTimeError(int number, const std::string& description) override {
    calls.push_back("RunTimeError(" + std::to_string(number) + "|" + description + ")");
  }
};

// One event as the component raises it.
struct ComponentEvent {
  const char* name;
  // A plain function pointer, so each case's lambda must capture nothing.
  void (*raise)(Events&);
  std::string heard;  // the typed call the host hears (diagnostics: only when shown)
  // True for a BlaBla, which reaches the host only when the events object is built with shown set
  // to true.
  bool diagnostic;
  // Whether raising this one event leaves failures() at 1 rather than 0.
  bool failure;
};

TEST(SessionEventsTest, ComponentEventsBecomeTypedCallsAndFailuresAreCountedByKind) {
  // The last three cases pin the run-time error form: "Error: ", an integer (a minus sign allowed,
  // no leading zero), then a comma; any other "Error: " text stays a plain BlaBla.
  const ComponentEvent cases[] = {
      {"Busy", [](Events& e) { e.Busy(true); }, "Busy(true)", false, false},
      {"OpenForm", [](Events& e) { e.OpenForm(Variant(std::int16_t{2}), Variant()); },
       "OpenForm(2|)", false, false},
      {"LogIt", [](Events& e) { e.LogIt("View", "Data Browser\\Sales"); },
       "LogIt(View|Data Browser\\Sales)", false, false},
      {"ReadFailure", [](Events& e) { e.NimboMessage("Error Reading Data From Database"); },
       "NimboMessage(Error Reading Data From Database)", false, true},
      {"MailRefused", [](Events& e) { e.NimboMessage("SMTP Error: 550 no such user"); },
       "NimboMessage(SMTP Error: 550 no such user)", false, true},
      {"MailSent", [](Events& e) { e.NimboMessage("Message Sent Successfully."); },
       "MailSent(Message Sent Successfully.)", false, false},
      {"RunTimeError", [](Events& e) { e.BlaBla("Error: 75, Path/File access error"); },
       "RunTimeError(75|Path/File access error)", true, true},
      {"NegativeNumber", [](Events& e) { e.BlaBla("Error: -2147467259, Unspecified error"); },
       "RunTimeError(-2147467259|Unspecified error)", true, true},
      {"EmptyDescription", [](Events& e) { e.BlaBla("Error: 5, "); }, "RunTimeError(5|)", true,
       true},
      {"Diagnostic", [](Events& e) { e.BlaBla("Unable to Access Data for the SQL : EXEC xspb1"); },
       "BlaBla(Unable to Access Data for the SQL : EXEC xspb1)", true, false},
      {"Cause", [](Events& e) { e.BlaBla("Cause: no such table: nimbo_navigation"); },
       "BlaBla(Cause: no such table: nimbo_navigation)", true, false},
      // Only the component's own form of a run-time error is one.
      {"NotANumber", [](Events& e) { e.BlaBla("Error: none, at all"); },
       "BlaBla(Error: none, at all)", true, false},
      {"NoComma", [](Events& e) { e.BlaBla("Error: 75 Path/File access error"); },
       "BlaBla(Error: 75 Path/File access error)", true, false},
      {"LeadingZero", [](Events& e) { e.BlaBla("Error: 075, Path/File access error"); },
       "BlaBla(Error: 075, Path/File access error)", true, false},
  };
  // Every case runs twice, diagnostics hidden and then shown, so the failure count is checked to
  // be the same either way.
  for (const bool shown : {false, true}) {
    for (const ComponentEvent& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (shown ? " shown" : " not shown"));
      // A fresh recorder and wrapper per run, so both the calls and the failure count start empty.
      RecordingEvents host;
      ComponentEvents events(host, shown);
      c.raise(events);
      // A hidden diagnostic produces no call at all, not even the RunTimeError it would become.
      if (c.diagnostic && !shown) {
        EXPECT_THAT(host.calls, ::testing::IsEmpty());
      } else {
        EXPECT_THAT(host.calls, ::testing::ElementsAre(c.heard));
      }
      // Holds whether the diagnostic was passed on or not: a hidden run-time error still counts.
      EXPECT_EQ(events.failures(), c.failure ? 1 : 0);
    }
  }
}

TEST(SessionEventsTest, FailuresAddUpOverASession) {
  RecordingEvents host;
  // Diagnostics hidden, yet the count below still includes the run-time error.
  ComponentEvents events(host, false);
  events.Busy(true);
  events.BlaBla("Error: 75, Path/File access error");
  // Not in the component's run-time error form, so a plain diagnostic that adds nothing to the
  // count.
  events.BlaBla("/tmp/app/oDatNav.htm: Permission denied");
  events.NimboMessage("Message Sent Successfully.");
  // Any NimboMessage but the sent-successfully one counts, as the read and SMTP cases also show;
  // with the error above this makes two.
  events.NimboMessage("Winsock Error #: 10061");
  events.Busy(false);
  EXPECT_EQ(events.failures(), 2);
}

// The lines the printing commands write, byte for byte, for each typed call.
TEST(SessionEventsTest, ThePrinterWritesOneJsonLinePerEvent) {
  // Some lines differ from the typed call: MailSent and RunTimeError print as the component's own
  // events, a stray 0xFF byte becomes the bytes of U+FFFD, the timeout of 60 prints as 60.0, and
  // the event name is ProcessURL.
  const struct {
    const char* name;
    void (*call)(JsonLinesPrinter&);
    // The expected bytes without the line end, which the comparison adds.
    const char* line;
  } cases[] = {
      {"Busy", [](JsonLinesPrinter& p) { p.Busy(false); }, R"({"event":"Busy","IsBusy":false})"},
      {"OpenForm", [](JsonLinesPrinter& p) { p.OpenForm("1", "7"); },
       R"({"event":"OpenForm","nFrm":"1","nID":"7"})"},
      {"NimboMessage", [](JsonLinesPrinter& p) { p.NimboMessage("Error Reading Data"); },
       R"({"event":"NimboMessage","sMessage":"Error Reading Data"})"},
      {"MailSent", [](JsonLinesPrinter& p) { p.MailSent("Message Sent Successfully."); },
       R"({"event":"NimboMessage","sMessage":"Message Sent Successfully."})"},
      {"LogIt", [](JsonLinesPrinter& p) { p.LogIt("View", "Data Browser\\Sales"); },
       R"({"event":"LogIt","AType":"View","ANarration":"Data Browser\\Sales"})"},
      {"BlaBla", [](JsonLinesPrinter& p) { p.BlaBla("Cause: \"x\""); },
       R"({"event":"BlaBla","sBlaBla":"Cause: \"x\""})"},
      {"RunTimeError", [](JsonLinesPrinter& p) { p.RunTimeError(3021, "Either BOF or EOF"); },
       R"({"event":"BlaBla","sBlaBla":"Error: 3021, Either BOF or EOF"})"},
      {"Navigate", [](JsonLinesPrinter& p) { p.Navigate("/app/fp.htm"); },
       R"({"event":"Navigate","url":"/app/fp.htm"})"},
      {"ProcessUrl", [](JsonLinesPrinter& p) { p.ProcessUrl("x.htm?F=1&I=2", true); },
       R"({"event":"ProcessURL","url":"x.htm?F=1&I=2","result":true})"},
      {"InvalidUtf8", [](JsonLinesPrinter& p) { p.LogIt("View", "a\xff"); },
       "{\"event\":\"LogIt\",\"AType\":\"View\",\"ANarration\":\"a\xEF\xBF\xBD\"}"},
      {"Timeout", [](JsonLinesPrinter& p) { p.Timeout(60); },
       R"({"event":"Timeout","seconds":60.0})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh stream per case, so the output holds only that case's line.
    std::ostringstream out;
    JsonLinesPrinter printer(out);
    c.call(printer);
    // Exactly one line per call, ended by a single "\n".
    EXPECT_EQ(out.str(), std::string(c.line) + "\n");
  }
}

// A diagnostic read as a run-time error and printed again is the text the component raised.
TEST(SessionEventsTest, ARunTimeErrorPrintsAsTheDiagnosticItCameFrom) {
  // The texts include a negative number, an empty description and commas inside the description,
  // so the round trip needs the description to be everything after the first comma and space.
  for (const char* text : {"Error: 75, Path/File access error", "Error: -1, a, b, c", "Error: 5, ",
                           "Error: 3021, Either BOF or EOF is True."}) {
    SCOPED_TRACE(text);
    std::ostringstream printed, direct;
    JsonLinesPrinter printer(printed);
    // Shown is true, so the diagnostic reaches the printer, turned into a RunTimeError call on the
    // way.
    ComponentEvents events(printer, true);
    events.BlaBla(text);
    // The same text printed straight as a BlaBla by a temporary printer; both outputs must match
    // byte for byte.
    JsonLinesPrinter(direct).BlaBla(text);
    EXPECT_EQ(printed.str(), direct.str());
    // Each text, read as a run-time error, is one failure.
    EXPECT_EQ(events.failures(), 1);
  }
}

}  // namespace
}  // namespace nimbo::app

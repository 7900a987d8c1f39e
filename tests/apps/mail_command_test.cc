// nimbo mail (and the page commands of render) as a user runs them, against loopback servers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "testing/mail_servers.h"
#include "testing/test_support.h"

namespace nimbo {
namespace {

using ::nimbo::testing::ReadFile;
using ::nimbo::testing::RunCommand;
using ::nimbo::testing::ScriptedServer;
using ::nimbo::testing::SmtpSink;
using ::nimbo::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the built command with the given arguments; `2>&1` merges stderr into the captured output,
// so the component's events and the command's own error lines can be searched in one string.
testing::CommandResult RunNimbo(const std::string& args) {
  return RunCommand(std::string(NIMBO_CLI_PATH) + " " + args + " 2>&1");
}

// Holds the options every mail test shares: the folder in single quotes so it stays one shell
// word, the Customers selection, a loopback server on `port`, and fixed sender, recipient and
// subject. Callers append options such as `--message` or `--timeout`.
std::string MailArgs(const TempDir& dir, int port) {
  return "mail --folder '" + dir.path().string() +
         "' --select Customers --server 127.0.0.1:" + std::to_string(port) +
         " --from ann@example.org --from-name Ann --to bob@example.org --to-name Bob"
         " --subject 'Customer list'";
}

// Follows the mail all the way: the exit status, the sent message and its E-Mail log event, the
// mail text, and the decoded attachment compared with the page left in the folder.
TEST(MailCommandTest, MailsTheShownPageAndExitsZero) {
  SmtpSink sink;
  TempDir dir;
  const auto run = RunNimbo(MailArgs(dir, sink.port()) + " --message 'Hello.'");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_THAT(run.out,
              HasSubstr(R"({"event":"NimboMessage","sMessage":"Message Sent Successfully."})"));
  EXPECT_THAT(
      run.out,
      HasSubstr(
          R"("AType":"E-Mail","ANarration":"To:Bob <bob@example.org>   Data Browser\\Customers")"));
  // Message(1) is the first message the sink took in. The expected text fixes the order: Subject,
  // a blank line, the message, a blank line, then the uuencode begin line with mode 664 and the
  // page's name.
  const std::string mail = ReadFile(sink.Message(1));
  EXPECT_THAT(mail,
              HasSubstr("Subject:Customer list\r\n\r\nHello.\r\n\r\nbegin 664 oDatNav.htm\r\n"));

  TempDir decoded;
  // A helper script decodes every uu block of the captured mail into `decoded` and prints each
  // file name on its own line.
  const auto names = RunCommand("/usr/bin/python3 '" + std::string(NIMBO_SOURCE_DIR) +
                                "/tests/mail/uu_blocks.py' '" + sink.Message(1).string() + "' '" +
                                decoded.path().string() + "'");
  ASSERT_EQ(names.status, 0);
  EXPECT_THAT(names.out, HasSubstr("oDatNav.htm\n"));
  // A byte-for-byte match shows that encoding and line handling lost nothing from the page.
  EXPECT_EQ(ReadFile(decoded / "oDatNav.htm"), ReadFile(dir / "oDatNav.htm"));
}

TEST(MailCommandTest, ServerThatNeverAnswersIsClosedAtTheTimeout) {
  // An empty script accepts the connection and never answers, so only the one-second timeout can
  // end the exchange.
  ScriptedServer silent({});
  TempDir dir;
  const auto run = RunNimbo(MailArgs(dir, silent.port()) + " --timeout 1");
  EXPECT_EQ(run.status, 1);
  // The component hears the socket's time-out before the program gives up.
  EXPECT_THAT(run.out, HasSubstr(R"({"event":"NimboMessage","sMessage":"Winsock Error #: 10060\r\n)"
                                 R"(Connection timed out"})"
                                 "\n"
                                 R"({"event":"Timeout","seconds":1.0})"));
  EXPECT_THAT(run.out, HasSubstr("did not end within 1 seconds; connection closed"));
  // Stop comes first so that client_closed reports the server's final view: true means the program
  // closed the socket after timing out.
  silent.Stop();
  EXPECT_TRUE(silent.client_closed());
}

TEST(MailCommandTest, RefusalsExitNonZeroWithoutConnecting) {
  // The permission switch and two header fields whose CR/LF would add lines to the mail header or
  // the SMTP dialogue.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" --can-mail false", "Sorry! You are not authorised to E-Mail the Report"},
      {" --reply-to-name 'Carol\r\nBcc: eve@example.org'",
       "Cannot E-Mail the Report: ReplyToName contains a line break"},
      {" --reply-to 'carol@example.org\nRCPT TO:eve@example.org'",
       "Cannot E-Mail the Report: ReplyToID contains a line break"},
  };
  for (const auto& [option, message] : cases) {
    SCOPED_TRACE(option);
    // A fresh server and folder for each case keep the cases apart.
    ScriptedServer server({});
    TempDir dir;
    // The line breaks reach the program inside single quotes, as typed.
    const auto run = RunNimbo(MailArgs(dir, server.port()) + option + " --timeout 5");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_THAT(run.out, HasSubstr(message));
    // The component raises SocketConnected on connecting, so its absence shows the refusal came
    // first.
    EXPECT_THAT(run.out, Not(HasSubstr("SocketConnected")));
    server.Stop();
    EXPECT_FALSE(server.client_closed());  // never connected
  }
}

// One run saves and prints. The host has no printer, so the print fails, yet the save happens and
// both Save and Print are logged.
TEST(MailCommandTest, RenderSavesAndPrintsTheShownPage) {
  TempDir dir;
  const auto saved = dir / "saved.htm";
  auto run = RunNimbo("render --folder '" + dir.path().string() +
                      "' --select Customers --save-to '" + saved.string() + "' --print --talking");
  EXPECT_EQ(run.status, 1) << run.out;  // the print failed
  EXPECT_EQ(ReadFile(saved), ReadFile(dir / "oDatNav.htm"));
  EXPECT_THAT(
      run.out,
      HasSubstr(R"({"event":"LogIt","AType":"Save","ANarration":"Data Browser\\Customers"})"));
  EXPECT_THAT(run.out, HasSubstr(R"({"event":"NimboMessage","sMessage":"Print command Error: )"
                                 R"(Invalid procedure call or argument"})"));
  EXPECT_THAT(run.out, HasSubstr(R"({"event":"BlaBla","sBlaBla":"Print is not available: the )"
                                 R"(host supplies no printer"})"));
  EXPECT_THAT(
      run.out,
      HasSubstr(R"({"event":"LogIt","AType":"Print","ANarration":"Data Browser\\Customers"})"));

  const auto printed = dir / "printed.htm";
  // This run has no `--select`, so the printed file holds whatever page shows after the refresh.
  run = RunNimbo("render --folder '" + dir.path().string() + "' --print-to '" + printed.string() +
                 "'");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(ReadFile(printed), ReadFile(dir / "fp.htm"));  // after a refresh the front page shows
}

}  // namespace
}  // namespace nimbo

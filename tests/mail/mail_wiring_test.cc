// The mail wiring on real loopback servers: a whole conversation in posted mode, the deadline
// as the component hears it, and errors the component raises while handling a notification.
#include "nimbo/mail_wiring.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testing/mail_fixture.h"
#include "testing/mail_servers.h"
#include "testing/test_support.h"

namespace nimbo {
namespace {

using ::nimbo::testing::CloseConnection;
using ::nimbo::testing::MailerUnderTest;
using ::nimbo::testing::ReadFile;
using ::nimbo::testing::ScriptedServer;
using ::nimbo::testing::Send;
using ::nimbo::testing::ServerStep;
using ::nimbo::testing::SmtpSink;
using ::nimbo::testing::SocketMode;
using ::nimbo::testing::TalkingScript;
using ::nimbo::testing::WriteFile;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using std::chrono::milliseconds;

TEST(MailWiringTest, PostedConversationReachesTheServerWithEveryNotificationOnTheHostThread) {
  SmtpSink sink;
  MailerUnderTest m(SocketMode::kPosted);
  WriteFile(m.folder / "oDatNav.htm", "<html><body>Sales</body></html>\r\n");
  EXPECT_EQ(m.MailTo(sink.port()), MailOutcome::kEnded);

  EXPECT_THAT(m.Messages(), ElementsAre("Message Sent Successfully."));
  EXPECT_THAT(m.events->lines, Contains("SocketConnected"));
  // Exactly one thread id was recorded, the test's own, so every notification in posted mode was
  // delivered on the thread that runs the test.
  EXPECT_THAT(m.events->threads, ElementsAre(std::this_thread::get_id()));
  // The file written to the folder is sent as the single uuencoded block after the subject and the
  // message text, with "664" as its mode.
  EXPECT_THAT(ReadFile(sink.Message(1)), HasSubstr("Subject:Report\r\n\r\nSee below.\r\n\r\n"
                                                   "begin 664 oDatNav.htm\r\n"));
}

TEST(MailWiringTest, DeadlineReachesTheComponentAsTheSocketsTimeOut) {
  // The talking server keeps the component waiting for the end of its reply.
  const std::vector<std::pair<const char*, std::vector<ServerStep>>> servers = {
      {"silent", {}}, {"talking", TalkingScript()}};
  // Each socket mode meets each server. The silent one never sends, and the talking one never
  // finishes its reply. Both must end in a timeout within the 300 ms deadline.
  for (const SocketMode mode : {SocketMode::kPolled, SocketMode::kPosted}) {
    for (const auto& [name, script] : servers) {
      SCOPED_TRACE(std::string(NameOf(mode)) + " " + name);
      ScriptedServer server(script);
      MailerUnderTest m(mode);
      EXPECT_EQ(m.MailTo(server.port(), milliseconds(300)), MailOutcome::kTimedOut);
      EXPECT_THAT(m.Messages(), ElementsAre("Winsock Error #: 10060\r\nConnection timed out"));
      // After the timeout the conversation step is back at 0.
      EXPECT_EQ(StateOf(m.control).mail.MailStep, 0);
      server.Stop();
      // Checked only after Stop, once the server has finished: the client closed its side after
      // timing out.
      EXPECT_TRUE(server.client_closed());
    }
  }
}

TEST(MailWiringTest, ErrorsTheComponentRaisesGoToTheFailedHookOrOutOfTheLoop) {
  for (const SocketMode mode : {SocketMode::kPolled, SocketMode::kPosted}) {
    for (const bool hooked : {true, false}) {
      SCOPED_TRACE(std::string(NameOf(mode)) + (hooked ? " with a failed hook" : " without"));
      // The server sends its greeting and then closes. This gives both a notification that raises
      // an error and a later close for the loop to reach.
      ScriptedServer server({Send("220 ready\r\n"), CloseConnection()});
      MailerUnderTest m(mode);
      std::vector<int> failures;
      bool closed = false;
      // Only closed is set here. The failed hook stays empty unless this pass is hooked.
      MailSocketHooks hooks{.closed = [&] { closed = true; }};
      if (hooked) hooks.failed = [&](const Error& e) { failures.push_back(e.number()); };
      // The hook lambdas capture failures and closed by reference. Both live until the end of the
      // iteration, after Run returns.
      WireMailSocket(m.control, m.socket, std::move(hooks));
      m.control.Server("127.0.0.1:" + std::to_string(server.port()));
      m.control.SendMail();
      // The host takes the socket away mid-conversation: the greeting's arrival finds the
      // component without one (91).
      m.control.SetWinSock(nullptr);

      // With a failed hook, the error from handling the greeting goes to the hook and Run ends
      // normally. Without one, the same error leaves Run as an exception.
      if (hooked) {
        EXPECT_EQ(m.Run(), MailOutcome::kEnded);
        EXPECT_THAT(failures, ElementsAre(err::kObjectNotSet));
        EXPECT_TRUE(closed);  // the loop went on to the server's close
      } else {
        try {
          m.Run();
          ADD_FAILURE() << "no error";
        } catch (const Error& e) {
          EXPECT_EQ(e.number(), err::kObjectNotSet);
        }
      }
    }
  }
}

}  // namespace
}  // namespace nimbo

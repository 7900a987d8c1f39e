// nimbo mail: renders as nimbo render does, then mails the shown page over a real TCP
// connection and runs the socket until the conversation ends or the time is up (then the
// component hears the socket's time-out, 10060).
#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "command_errors.h"
#include "commands.h"
#include "demo/demo_hooks.h"
#include "nimbo/error.h"
#include "nimbo/mail_wiring.h"
#include "nimbo/tcp_socket.h"
#include "session/browser_session.h"
#include "session/json_lines.h"
#include "session_options.h"

namespace nimbo::app {
namespace {

// Filled in by the command line options registered in AddMailCommand; timeout is in seconds, and
// CanMail starts as true.
struct MailOptions {
  SessionOptions session;
  WalkOptions walk;
  std::string server;
  std::string from, from_name, to, to_name, reply_to, reply_to_name, subject, message;
  double timeout = 60;
  bool can_mail = true;
};

// The events as JSON lines; notes whether the mail server accepted the mail.
class MailPrinter : public JsonLinesPrinter {
 public:
  using JsonLinesPrinter::JsonLinesPrinter;
  // sent records that the server accepted a mail; RunMail clears it after the walk and reads it
  // for the exit status.
  void MailSent(const std::string& message) override {
    JsonLinesPrinter::MailSent(message);
    sent = true;
  }
  bool sent = false;
};

// Renders and walks as nimbo render does, sets the mail properties, wires a TCP socket to the
// component and runs the conversation until it ends or the deadline passes; once the conversation
// runs, the exit status depends only on whether MailSent arrived.
int RunMail(const MailOptions& options) {
  try {
    MailPrinter printer(std::cout);
    BrowserSession session(options.session, printer);
    Nimbo& control = session.control();
    // A walk that cannot be done ends with the usage status before any mail property is set.
    if (!session.RefreshAndWalk(options.walk, "mail")) return kExitUsage;
    printer.sent = false;  // only this mail counts
    control.CanMail(options.can_mail);
    control.Server(options.server);
    control.FromName(options.from_name);
    control.FromID(options.from);
    control.ToName(options.to_name);
    control.ToID(options.to);
    control.ReplyToName(options.reply_to_name);
    control.ReplyToID(options.reply_to);
    control.Subject(options.subject);
    control.Message(options.message);

    auto socket = std::make_shared<TcpSocket>();
    MailSocketHooks hooks;
    // The hooks print the socket's connect and close as event lines next to the component's own.
    hooks.connected = [&printer] { printer.SocketConnected(); };
    hooks.closed = [&printer] { printer.SocketClosed(); };
    WireMailSocket(control, socket, std::move(hooks));
    control.SendMail();

    using Clock = std::chrono::steady_clock;
    // A negative timeout is clamped to zero, which puts the deadline at now; fractional seconds
    // are kept, so 2.5 gives a deadline 2.5 seconds ahead.
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::max(options.timeout, 0.0)));
    // On time-out the printer also gets a Timeout event with the requested seconds, and the exit
    // status still follows printer.sent.
    if (RunMailConversation(*socket, deadline) == MailOutcome::kTimedOut) {
      printer.Timeout(options.timeout);
      std::cerr << "nimbo mail: the conversation did not end within " << options.timeout
                << " seconds; connection closed\n";
    }
    return printer.sent ? kExitOk : kExitFailure;
  } catch (const Error& e) {
    PrintError(std::cerr, "nimbo mail: ", "nimbo mail: ", e);
    return kExitFailure;
  } catch (const std::exception& e) {
    std::cerr << "nimbo mail: " << e.what() << "\n";
    return kExitUsage;
  }
}

}  // namespace

void AddMailCommand(CLI::App& app, std::function<int()>& run) {
  // options is shared: CLI11 writes the parsed values into its fields, and the callback's run
  // closure keeps it alive after this function returns.
  auto options = std::make_shared<MailOptions>();
  CLI::App* cmd = app.add_subcommand(
      "mail", "Render as nimbo render does, then mail the shown page through an SMTP server");
  AddSessionOptions(*cmd, options->session);
  options->session.prepare_database = PrepareDemoDatabase;
  AddPageCommandOptions(*cmd, options->session);
  AddWalkOptions(*cmd, options->walk);
  cmd->add_option("--server", options->server, "Mail server, HOST or HOST:PORT (port 25)");
  cmd->add_option("--from", options->from, "Sender's address (FromID)");
  cmd->add_option("--from-name", options->from_name, "Sender's name (FromName)");
  cmd->add_option("--to", options->to, "Recipient's address (ToID)");
  cmd->add_option("--to-name", options->to_name, "Recipient's name (ToName)");
  cmd->add_option("--reply-to", options->reply_to, "Reply-to address (ReplyToID)");
  cmd->add_option("--reply-to-name", options->reply_to_name, "Reply-to name (ReplyToName)");
  cmd->add_option("--subject", options->subject, "Subject");
  cmd->add_option("--message", options->message, "Message text before the attachments");
  cmd->add_option("--timeout", options->timeout,
                  "Seconds to wait for the conversation to end (then close)")
      ->capture_default_str();
  cmd->add_option("--can-mail", options->can_mail,
                  "CanMail: whether the user may mail (true|false)")
      ->capture_default_str();
  // The callback only sets run; RunMail executes when the caller invokes run after parsing.
  cmd->callback([&run, options] { run = [options] { return RunMail(*options); }; });
}

}  // namespace nimbo::app

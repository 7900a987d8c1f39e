// Saving and printing the shown page through the browser's own commands, with audit entries.
#include "output/page_commands.h"

#include <exception>
#include <string>

#include "control/diagnostics.h"
#include "nimbo/web_browser.h"

namespace nimbo {
namespace {

// The audit entry after a page command; without a selected node there is nothing to name, and
// the entry is left out silently.
void LogPageCommand(const ControlState& s, const std::string& type) {
  try {
    s.events->LogIt(type, SelectedNode(s)->FullPath());
  } catch (const std::exception&) {
  }
}

// The browser's command; its failure reaches the user as a message.
void ExecPageCommand(const ControlState& s, PageCommand command) {
  const std::string command_name = command == PageCommand::kPrint ? "Print" : "Save As";
  try {
    Browser(s).ExecWB(command == PageCommand::kPrint ? kCmdPrint : kCmdSaveAs, kPromptUser);
  } catch (...) {
    const Error error = AsError(std::current_exception());
    s.events->NimboMessage(command_name + " command Error: " + error.description());
    TalkDetail(s, error);
  }
}

}  // namespace

void RunPageCommand(const ControlState& s, PageCommand command) {
  try {
    ExecPageCommand(s, command);
  } catch (const std::exception&) {
  }
  LogPageCommand(s, command == PageCommand::kPrint ? "Print" : "Save");
}

}  // namespace nimbo

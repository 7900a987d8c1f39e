// Saving and printing the shown page through the browser's own commands, with audit entries.
#ifndef NIMBO_SRC_OUTPUT_PAGE_COMMANDS_H_
#define NIMBO_SRC_OUTPUT_PAGE_COMMANDS_H_

#include "control/control_state.h"

namespace nimbo {

enum class PageCommand { kSaveAs, kPrint };

// Runs the browser's command; its failure reaches the user as NimboMessage
// "<command> command Error: <description>". Then LogIt "Save" or "Print" with the selected
// node's full path (left out when no node is selected). Never raises.
void RunPageCommand(const ControlState& s, PageCommand command);

}  // namespace nimbo

#endif  // NIMBO_SRC_OUTPUT_PAGE_COMMANDS_H_

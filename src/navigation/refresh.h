// Refreshing the browser (the tree from its root, the front page) and displaying a node (its
// children and its report page).
#ifndef NIMBO_SRC_NAVIGATION_REFRESH_H_
#define NIMBO_SRC_NAVIGATION_REFRESH_H_

#include <memory>

#include "control/control_state.h"
#include "nimbo/tree_view.h"

namespace nimbo {

// Every step's failure is passed over.
void RefreshTree(ControlState& s);
// Busy(True) first and Busy(False) last, whatever happens; raises nothing, reporting a failure
// through the events instead.
void DisplayNode(ControlState& s, const std::shared_ptr<Node>& Node);

}  // namespace nimbo

#endif  // NIMBO_SRC_NAVIGATION_REFRESH_H_

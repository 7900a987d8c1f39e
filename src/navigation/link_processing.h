// Record links in report pages: an address holding "^", a five-character form number, then the
// record id.
#ifndef NIMBO_SRC_NAVIGATION_LINK_PROCESSING_H_
#define NIMBO_SRC_NAVIGATION_LINK_PROCESSING_H_

#include "control/control_state.h"
#include "nimbo/variant.h"

namespace nimbo {

// For a record link raises LogIt "Form" and OpenForm and returns true; any other address is
// left to the browser (false).
bool ProcessRecordLink(const ControlState& s, const Variant& URL);

}  // namespace nimbo

#endif  // NIMBO_SRC_NAVIGATION_LINK_PROCESSING_H_

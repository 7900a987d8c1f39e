// The four properties persisted with the host's form: a new instance's defaults, and reading
// and writing them through the container's property bag.
#ifndef NIMBO_SRC_CONTROL_PERSISTENCE_H_
#define NIMBO_SRC_CONTROL_PERSISTENCE_H_

#include "control/control_state.h"
#include "nimbo/container.h"

namespace nimbo {

void InitPersistedProperties(ControlState& s);
// Raises the conversion error of a stored value that is no number.
void ReadPersistedProperties(ControlState& s, PropertyBag& bag);
void WritePersistedProperties(const ControlState& s, PropertyBag& bag);

}  // namespace nimbo

#endif  // NIMBO_SRC_CONTROL_PERSISTENCE_H_

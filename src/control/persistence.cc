// The container life cycle: a new instance's defaults, and the four properties persisted with
// the host's form.
#include "control/persistence.h"

namespace nimbo {
namespace {

const Variant& BlankDefault() {
  static const Variant blank(" ");
  return blank;
}

const Variant& ZeroDefault() {
  static const Variant zero(std::int16_t{0});
  return zero;
}

}  // namespace

void InitPersistedProperties(ControlState& s) {
  s.ApplicationFolder = BlankDefault();
  s.ConnectionString = BlankDefault();
  s.ActivePort = 0;
}

void ReadPersistedProperties(ControlState& s, PropertyBag& bag) {
  // Stored straight into the members: loading a saved form is neither a design-time edit nor a
  // change that needs saving.
  s.ApplicationFolder = bag.ReadProperty("ApplicationFolder", BlankDefault());
  s.ConnectionString = bag.ReadProperty("ConnectionString", BlankDefault());
  s.ActivePort = bag.ReadProperty("ActivePort", ZeroDefault()).ToInteger();
  s.DAMode = bag.ReadProperty("DAMode", ZeroDefault()).ToInteger();
}

void WritePersistedProperties(const ControlState& s, PropertyBag& bag) {
  bag.WriteProperty("ApplicationFolder", s.ApplicationFolder, BlankDefault());
  bag.WriteProperty("ConnectionString", s.ConnectionString, BlankDefault());
  bag.WriteProperty("ActivePort", Variant(s.ActivePort), ZeroDefault());
  bag.WriteProperty("DAMode", Variant(s.DAMode), ZeroDefault());
}

}  // namespace nimbo

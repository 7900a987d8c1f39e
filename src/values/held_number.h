// Whether a value holds a number, in the sense report pages use: Integer, Long, Double or
// Currency. Unlike Variant::IsNumber, a Boolean is no number here: a page shows it as "True" or
// "False", never formats or totals it.
#ifndef NIMBO_SRC_VALUES_HELD_NUMBER_H_
#define NIMBO_SRC_VALUES_HELD_NUMBER_H_

#include "nimbo/variant.h"

namespace nimbo {

inline bool HoldsNumber(const Variant& value) {
  return value.IsNumber() && value.type() != VarType::kBoolean;
}

}  // namespace nimbo

#endif  // NIMBO_SRC_VALUES_HELD_NUMBER_H_

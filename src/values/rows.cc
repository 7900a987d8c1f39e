// The (field, row) array that Recordset::GetRows returns.
#include "nimbo/rows.h"

#include "nimbo/error.h"

namespace nimbo {

// Negative sizes raise subscript out of range before values_ is sized. A zero count is allowed: it
// makes an empty array, and UBound then gives -1 for that dimension.
Rows::Rows(int field_count, int row_count) : field_count_(field_count), row_count_(row_count) {
  if (field_count < 0 || row_count < 0) throw Error(err::kSubscriptOutOfRange);
  values_.resize(static_cast<std::size_t>(field_count) * static_cast<std::size_t>(row_count));
}

// Dimension 1 is the fields and dimension 2 the rows; any other dimension raises.
int Rows::UBound(int dimension) const {
  if (dimension == 1) return field_count_ - 1;
  if (dimension == 2) return row_count_ - 1;
  throw Error(err::kSubscriptOutOfRange);
}

// Values lie row after row: with 3 fields, (field 2, row 1) is at 1*3+2 = 5. Both subscripts are
// checked first, so a bad one raises rather than reaching past values_.
std::size_t Rows::IndexOf(int field, int row) const {
  if (field < 0 || field >= field_count_ || row < 0 || row >= row_count_) {
    throw Error(err::kSubscriptOutOfRange);
  }
  return static_cast<std::size_t>(row) * static_cast<std::size_t>(field_count_) +
         static_cast<std::size_t>(field);
}

const Variant& Rows::operator()(int field, int row) const { return values_[IndexOf(field, row)]; }

Variant& Rows::operator()(int field, int row) { return values_[IndexOf(field, row)]; }

}  // namespace nimbo

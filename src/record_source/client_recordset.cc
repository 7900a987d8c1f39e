// The client-side record set: settings, opening through a connection's back end, moving and
// reading fields over a RowView.
#include "record_source/client_recordset.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "nimbo/error.h"
#include "record_source/cell_peek.h"
#include "record_source/client_connection.h"

namespace nimbo::db {
namespace {

class ClientRecordset;

// Reads through its owner on every call rather than holding values: `column_` indexes the owner's
// table and the row comes from the owner's current position. The same object therefore follows
// MoveNext, and a new view that Show gives of the same table.
class ClientField : public Field, public CellPeek {
 public:
  ClientField(const ClientRecordset* owner, std::size_t column) : owner_(owner), column_(column) {}
  const std::string& Name() const override;
  int Type() const override;
  Variant Value() const override;
  bool PeekText(std::string_view& text) const override;
  bool PeekNumber(PeekedNumber& number) const override;
  bool PeekChapter(std::shared_ptr<Recordset>& child) const override;

 private:
  const ClientRecordset* owner_;
  std::size_t column_;
};

// Count and both Item overloads resolve against the owner's table, so they raise
// err::kObjectClosed while the record set is closed. Item hands back the owner's field objects,
// never copies.
class ClientFields : public Fields {
 public:
  explicit ClientFields(const ClientRecordset* owner) : owner_(owner) {}
  int Count() const override;
  const Field& Item(int index) const override;
  const Field& Item(std::string_view name) const override;

 private:
  const ClientRecordset* owner_;
};

// The three settings can only change while closed. Open wraps the back end's whole result in a
// view with no row list, so position p is table row p. `position_` runs from 0 to count, and count
// means EOF.
class ClientRecordset : public Recordset {
 public:
  ClientRecordset() : fields_(this) {}

  void ActiveConnection(std::shared_ptr<Connection> connection) override {
    connection_ = std::move(connection);
  }
  std::shared_ptr<Connection> ActiveConnection() const override { return connection_; }
  void CursorLocation(int value) override {
    SetSetting(cursor_location_, value, kUseServer, kUseClient);
  }
  int CursorLocation() const override { return cursor_location_; }
  void CursorType(int value) override {
    SetSetting(cursor_type_, value, kOpenForwardOnly, kOpenStatic);
  }
  int CursorType() const override { return cursor_type_; }
  void LockType(int value) override {
    SetSetting(lock_type_, value, kLockReadOnly, kLockBatchOptimistic);
  }
  int LockType() const override { return lock_type_; }

  void Open(std::string_view command) override {
    // The checks run in this order, so an open record set reports err::kObjectOpen even without a
    // connection. A failing Run leaves the record set closed, because Show is reached only after
    // it returns.
    if (open_) throw Error(err::kObjectOpen);
    if (!connection_) throw Error(err::kObjectNotSet);
    const auto* client = dynamic_cast<const ClientConnection*>(connection_.get());
    if (client == nullptr) {
      throw Error(err::kArgumentsWrongType,
                  "The active connection was not made by nimbo::CreateConnection.");
    }
    if (client->backend() == nullptr) {
      throw Error(err::kConnectionInvalid,
                  "The connection cannot be used to perform this operation. It is either closed "
                  "or invalid in this context.");
    }
    std::shared_ptr<const ResultTable> table = client->backend()->Run(command, client->limits());
    RowView view;
    // The count is taken before the table pointer is moved into the view; after the move `table`
    // is null.
    view.count = table->row_count();
    view.table = std::move(table);
    Show(std::move(view));
  }

  void Close() override {
    RequireOpen();
    open_ = false;
    // Dropping the view releases the table. Since `open_` is false, a later Show rebuilds the
    // field objects even for the same table.
    view_ = RowView{};
  }
  int State() const override { return open_ ? kStateOpen : kStateClosed; }

  std::int32_t RecordCount() const override {
    RequireOpen();
    return static_cast<std::int32_t>(view_.count);
  }
  void MoveFirst() override {
    RequireOpen();
    // An empty view has no first record, so MoveFirst raises rather than leaving the position at
    // EOF.
    if (view_.count == 0) throw Error(err::kNoCurrentRecord);
    position_ = 0;
  }
  void MoveNext() override {
    RequireOpen();
    // Stepping onto EOF is allowed and only a step past it raises. With count 2, positions 0, 1
    // and 2 are reachable, and MoveNext at 2 raises.
    if (position_ >= view_.count) throw Error(err::kNoCurrentRecord);
    ++position_;
  }
  bool Eof() const override {
    RequireOpen();
    return position_ >= view_.count;
  }
  bool Bof() const override {
    RequireOpen();
    // The position never drops below 0, so BOF is reported only for an empty view, where it
    // coincides with EOF.
    return view_.count == 0;
  }

  Rows GetRows() override {
    RequireOpen();
    if (position_ >= view_.count) throw Error(err::kNoCurrentRecord);
    const ResultTable& table = *view_.table;
    const auto field_count = static_cast<int>(table.column_count());
    // Rows holds the rest of the view from the current record, field-major. With count 5 at
    // position 2 it holds 3 rows, and the loop leaves the position at 5, EOF.
    Rows rows(field_count, static_cast<int>(view_.count - position_));
    for (int r = 0; position_ < view_.count; ++position_, ++r) {
      const std::uint32_t row = view_.row(position_);
      for (int f = 0; f < field_count; ++f) rows(f, r) = table.Value(f, row);
    }
    return rows;
  }

  const nimbo::Fields& Fields() const override { return fields_; }

  // Shows a view, positioned on its first row. The field objects stay when the view is of the
  // same table.
  void Show(RowView view) {
    // Sameness is the identity of the shared table pointer. A record set that was closed always
    // rebuilds its fields.
    const bool same_table = open_ && view_.table == view.table;
    view_ = std::move(view);
    position_ = 0;
    open_ = true;
    if (same_table) return;
    field_objects_.clear();
    for (std::size_t i = 0; i < view_.table->column_count(); ++i) {
      field_objects_.emplace_back(this, i);
    }
  }

  void RequireOpen() const {
    if (!open_) throw Error(err::kObjectClosed);
  }
  const ResultTable& table() const {
    RequireOpen();
    return *view_.table;
  }
  // Does no bounds check; ClientFields::Item checks the index against the column count first.
  const Field& field(std::size_t index) const { return field_objects_[index]; }
  // The table row of the current record; raises 3021 at BOF/EOF.
  std::uint32_t CurrentRow() const {
    RequireOpen();
    if (position_ >= view_.count) throw Error(err::kNoCurrentRecord);
    return view_.row(position_);
  }

 private:
  // Refuses any change while open, and values outside lowest..highest. CursorType, for example,
  // accepts only kOpenForwardOnly through kOpenStatic.
  void SetSetting(int& setting, int value, int lowest, int highest) {
    if (open_) throw Error(err::kObjectOpen);
    if (value < lowest || value > highest) throw Error(err::kArgumentsWrongType);
    setting = value;
  }

  std::shared_ptr<Connection> connection_;
  int cursor_location_ = kUseServer;
  int cursor_type_ = kOpenForwardOnly;
  int lock_type_ = kLockReadOnly;

  bool open_ = false;
  RowView view_;
  std::uint32_t position_ = 0;
  ClientFields fields_;
  // Field objects of the open view, a few to a block: a grouped page opens a chapter record set for
  // every parent record. Replaced when the record set is reopened.
  std::deque<ClientField> field_objects_;
};

const std::string& ClientField::Name() const { return owner_->table().column(column_).name; }

int ClientField::Type() const { return owner_->table().column(column_).type; }

Variant ClientField::Value() const {
  // CurrentRow goes first, so a read at BOF/EOF raises err::kNoCurrentRecord before the table is
  // touched.
  const std::uint32_t row = owner_->CurrentRow();
  return owner_->table().Value(column_, row);
}

bool ClientField::PeekText(std::string_view& text) const {
  return owner_->table().PeekText(column_, owner_->CurrentRow(), text);
}

bool ClientField::PeekNumber(PeekedNumber& number) const {
  return owner_->table().PeekNumber(column_, owner_->CurrentRow(), number);
}

bool ClientField::PeekChapter(std::shared_ptr<Recordset>& child) const {
  const ResultTable& table = owner_->table();
  // The column is checked before the current record, so a non-chapter field answers false even at
  // EOF.
  if (!table.column(column_).chapter) return false;
  RowView view = table.ChapterRows(column_, owner_->CurrentRow());
  // A child that is this record set type is re-shown in place, keeping its field objects when the
  // view is of the table it already shows. A null child, or one of another type, is replaced by a
  // new record set.
  if (auto* reused = dynamic_cast<ClientRecordset*>(child.get()); reused != nullptr) {
    reused->Show(std::move(view));
  } else {
    child = OpenClientRecordset(std::move(view));
  }
  return true;
}

int ClientFields::Count() const { return static_cast<int>(owner_->table().column_count()); }

const Field& ClientFields::Item(int index) const {
  const ResultTable& table = owner_->table();
  if (index < 0 || static_cast<std::size_t>(index) >= table.column_count()) {
    throw Error(err::kSubscriptOutOfRange);
  }
  return owner_->field(static_cast<std::size_t>(index));
}

const Field& ClientFields::Item(std::string_view name) const {
  // A negative index means no column has that name.
  const int index = owner_->table().FindColumn(name);
  if (index < 0) throw Error(err::kSubscriptOutOfRange);
  return owner_->field(static_cast<std::size_t>(index));
}

}  // namespace

std::shared_ptr<Recordset> OpenClientRecordset(RowView view) {
  auto recordset = std::make_shared<ClientRecordset>();
  // A chapter is read with the settings a client-side set reports.
  recordset->CursorLocation(kUseClient);
  recordset->CursorType(kOpenStatic);
  recordset->Show(std::move(view));
  return recordset;
}

// Closed and without a connection: ActiveConnection must be set before Open, or Open raises
// err::kObjectNotSet.
std::shared_ptr<Recordset> CreateClientRecordset() { return std::make_shared<ClientRecordset>(); }

}  // namespace nimbo::db

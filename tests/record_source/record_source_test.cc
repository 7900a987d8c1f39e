// The record source on real SQLite files: connections, record set reading and its errors,
// field types, procedure calls and the safety of their arguments, and the stream.
#include "nimbo/record_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "nimbo/date.h"
#include "nimbo/error.h"
#include "testing/sqlite_fixture.h"
#include "testing/test_support.h"

namespace nimbo {
namespace {

using ::nimbo::testing::ErrorOf;

using ::nimbo::testing::CountRows;
using ::nimbo::testing::FixtureDatabase;
using ::nimbo::testing::MakeDatabase;
using ::nimbo::testing::ReadFile;
using ::nimbo::testing::TempDir;
using ::nimbo::testing::WriteFile;
using ::testing::HasSubstr;

// The description of the nimbo::Error that `action` raised ("" when none).
std::string RaisedDescription(const std::function<void()>& action) {
  // Only nimbo::Error is caught, so any other exception passes out to the test; an action that
  // throws nothing yields "", and a HasSubstr check on it then fails.
  try {
    action();
  } catch (const Error& e) {
    return e.description();
  }
  return "";
}

// Three customers, two of them in North, with Bob second by ID; later tests count on these
// numbers, e.g. ByRegion 'North' gives 2 records.
const char kCustomers[] =
    "CREATE TABLE customers (ID INTEGER PRIMARY KEY, Name TEXT, Region TEXT);"
    "INSERT INTO customers VALUES (1, 'Ann', 'North'), (2, 'Bob', 'South'), (3, 'Cy', 'North');";

// ---- Connections ----

TEST(ConnectionTest, OpensWithTheDataServiceText) {
  FixtureDatabase db(kCustomers);
  // A new connection reports closed before any Open.
  auto connection = CreateConnection();
  EXPECT_EQ(connection->State(), kStateClosed);
  // Keys in any case, blanks around keys and values, other keys ignored.
  connection->Open("Provider=Nimbo.SQLite.1; data SOURCE =  " + db.path().string() +
                   "  ;Persist Security Info=False");
  EXPECT_EQ(connection->State(), kStateOpen);
  // A second Open on an open connection is refused with kObjectOpen instead of reopening.
  EXPECT_EQ(ErrorOf([&] { connection->Open("Data Source=" + db.path().string()); }),
            err::kObjectOpen);
  connection->Close();
  EXPECT_EQ(connection->State(), kStateClosed);
  // Closing twice is an error too: the second Close raises kObjectClosed.
  EXPECT_EQ(ErrorOf([&] { connection->Close(); }), err::kObjectClosed);
}

TEST(ConnectionTest, QuotedDataSourceKeepsSemicolonsAndBlanks) {
  TempDir dir;
  // The folder name holds a semicolon and a blank and the file name an apostrophe, so an unquoted
  // value would be cut at the semicolon.
  std::filesystem::create_directory(dir / "a; b");
  const auto path = dir.path() / "a; b" / "it's.db";
  MakeDatabase(path, "CREATE TABLE t (x);");
  auto connection = CreateConnection();
  // Inside single quotes a doubled '' stands for one apostrophe and the semicolon belongs to the
  // value; an extra key after the closing quote does not stop the open.
  connection->Open("Data Source='" + (dir.path() / "a; b").string() + "/it''s.db'; Mode=Read");
  EXPECT_EQ(connection->State(), kStateOpen);
}

TEST(ConnectionTest, RefusesWhatIsNotAnExistingDatabaseFileAndCreatesNothing) {
  FixtureDatabase db;  // an existing database that a URI could reach
  TempDir dir;
  // The file exists and has content, yet it must still be refused like the missing one.
  WriteFile(dir / "notes.txt", "this is not a database, just some text that is long enough");
  // One text for each way to fail: a missing file, file: URI forms (one asking to create with
  // mode=rwc), the in-memory name, an empty or absent Data Source, a text file, a directory, a key
  // without a value, a value without a key and an unterminated quote.
  const std::vector<std::string> texts = {
      "Data Source=" + (dir / "missing.db").string(),
      "Data Source=file:" + db.path().string(),
      "Data Source=file:" + (dir / "created.db").string() + "?mode=rwc",
      "Data Source=:memory:",
      "Data Source=",
      "Provider=Nimbo.SQLite.1",
      "Data Source=" + (dir / "notes.txt").string(),
      "Data Source=" + dir.path().string(),
      "Data Source",
      "=x",
      "Data Source='unterminated",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto connection = CreateConnection();
    // Every refusal uses the one number kProviderError, and the connection stays closed after it.
    EXPECT_EQ(ErrorOf([&] { connection->Open(text); }), err::kProviderError);
    EXPECT_EQ(connection->State(), kStateClosed);
  }
  // No text may leave a file behind: not the missing path, not a created database, and not a file
  // named after the literal URI or :memory: in the working directory.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
  EXPECT_FALSE(std::filesystem::exists(dir / "created.db"));
  EXPECT_FALSE(std::filesystem::exists("file:" + (dir / "created.db").string() + "?mode=rwc"));
  EXPECT_FALSE(std::filesystem::exists(":memory:"));
  // The description names the file that could not be opened.
  EXPECT_THAT(RaisedDescription([&] { CreateConnection()->Open(texts[0]); }),
              HasSubstr("missing.db"));
}

// ---- Opening record sets ----

TEST(RecordsetTest, OpeningNeedsAnOpenConnectionAndAClosedRecordset) {
  FixtureDatabase db(kCustomers);
  auto recordset = CreateRecordset();
  // A recordset with no connection set cannot open and stays closed.
  EXPECT_EQ(ErrorOf([&] { recordset->Open("SELECT * FROM customers"); }), err::kObjectNotSet);
  EXPECT_EQ(recordset->State(), kStateClosed);

  // A connection that exists but was never opened gives a different error, kConnectionInvalid.
  auto closed = CreateConnection();
  recordset->ActiveConnection(closed);
  EXPECT_EQ(ErrorOf([&] { recordset->Open("SELECT * FROM customers"); }), err::kConnectionInvalid);

  recordset->ActiveConnection(db.connection());
  recordset->Open("SELECT * FROM customers");
  EXPECT_EQ(recordset->State(), kStateOpen);
  // Reopening an open recordset is refused with kObjectOpen, as a second connection Open is.
  EXPECT_EQ(ErrorOf([&] { recordset->Open("SELECT * FROM customers"); }), err::kObjectOpen);
}

TEST(RecordsetTest, SettingsKeepTheirValuesAndAreCheckedAndFixedWhileOpen) {
  FixtureDatabase db(kCustomers);
  auto recordset = CreateRecordset();
  // The defaults before any change: server cursor, forward-only, read-only.
  EXPECT_EQ(recordset->CursorLocation(), kUseServer);
  EXPECT_EQ(recordset->CursorType(), kOpenForwardOnly);
  EXPECT_EQ(recordset->LockType(), kLockReadOnly);
  // Values outside the accepted sets raise kArgumentsWrongType: 1 for the location, 4 for the
  // cursor type and 0 for the lock type.
  EXPECT_EQ(ErrorOf([&] { recordset->CursorLocation(1); }), err::kArgumentsWrongType);
  EXPECT_EQ(ErrorOf([&] { recordset->CursorType(4); }), err::kArgumentsWrongType);
  EXPECT_EQ(ErrorOf([&] { recordset->LockType(0); }), err::kArgumentsWrongType);
  recordset->CursorLocation(kUseClient);
  EXPECT_EQ(recordset->CursorLocation(), kUseClient);
  recordset->ActiveConnection(db.connection());
  EXPECT_EQ(recordset->ActiveConnection(), db.connection());
  recordset->Open("SELECT * FROM customers");
  // Once open, every setter raises kObjectOpen, even when the value equals the current one, as
  // kUseClient does here.
  EXPECT_EQ(ErrorOf([&] { recordset->CursorLocation(kUseClient); }), err::kObjectOpen);
  EXPECT_EQ(ErrorOf([&] { recordset->CursorType(kOpenStatic); }), err::kObjectOpen);
  EXPECT_EQ(ErrorOf([&] { recordset->LockType(kLockReadOnly); }), err::kObjectOpen);
}

TEST(RecordsetTest, WalksForwardFromTheFirstRecordToEof) {
  FixtureDatabase db(kCustomers);
  auto rs = db.Open("SELECT ID, Name FROM customers ORDER BY ID");
  // db.Open leaves the active connection of the returned recordset unset, yet its records can
  // still be read.
  EXPECT_EQ(rs->ActiveConnection(), nullptr);
  // The count is known right after opening, before any move.
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_FALSE(rs->Bof());
  std::vector<std::string> names;
  // Field names match without regard to case: "name" finds the column Name.
  for (; !rs->Eof(); rs->MoveNext()) names.push_back(rs->Fields().Item("name").Value().str());
  EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bob", "Cy"}));
  // At Eof, MoveNext raises kNoCurrentRecord instead of staying put, and so does reading a value.
  EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); }), err::kNoCurrentRecord);
  EXPECT_EQ(ErrorOf([&] { rs->Fields().Item(0).Value(); }), err::kNoCurrentRecord);
  // Name and type need no current record.
  EXPECT_EQ(rs->Fields().Item(1).Name(), "Name");
  // MoveFirst goes back to the first record after the walk reached Eof.
  rs->MoveFirst();
  // An INTEGER column holding 1 comes back as a 16-bit integer.
  EXPECT_EQ(rs->Fields().Item(0).Value(), Variant(std::int16_t{1}));
}

TEST(RecordsetTest, EmptyResultIsAtBofAndEofAndHasNoCurrentRecord) {
  FixtureDatabase db(kCustomers);
  auto rs = db.Open("SELECT * FROM customers WHERE ID > 99");
  // An empty result is at Bof and at Eof at once, yet still has its three columns.
  EXPECT_EQ(rs->RecordCount(), 0);
  EXPECT_TRUE(rs->Eof());
  EXPECT_TRUE(rs->Bof());
  EXPECT_EQ(rs->Fields().Count(), 3);
  // Even MoveFirst raises kNoCurrentRecord when there is no record, and GetRows does too.
  EXPECT_EQ(ErrorOf([&] { rs->MoveFirst(); }), err::kNoCurrentRecord);
  EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); }), err::kNoCurrentRecord);
  EXPECT_EQ(ErrorOf([&] { rs->GetRows(); }), err::kNoCurrentRecord);
  EXPECT_EQ(ErrorOf([&] { rs->Fields().Item("ID").Value(); }), err::kNoCurrentRecord);
}

TEST(RecordsetTest, FieldsByIndexAndByNameRaiseNineOutOfRange) {
  FixtureDatabase db(kCustomers);
  auto rs = db.Open("SELECT ID, Name AS name, Region FROM customers");
  const Fields& fields = rs->Fields();
  ASSERT_EQ(fields.Count(), 3);
  // A lookup by name ignores case and gives the very same Field object as the lookup by index; the
  // alias "name" is what is matched.
  EXPECT_EQ(&fields.Item("NAME"), &fields.Item(1));
  // Name() keeps the case the query gave, "Region", whatever case found the field.
  EXPECT_EQ(fields.Item("region").Name(), "Region");
  // Indexes run from 0 to Count()-1, so 3 and -1 both fail; a name must match in full, so a prefix
  // or an empty name fails too.
  EXPECT_EQ(ErrorOf([&] { fields.Item(3); }), err::kSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { fields.Item(-1); }), err::kSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { fields.Item("Nam"); }), err::kSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { fields.Item(""); }), err::kSubscriptOutOfRange);
}

TEST(RecordsetTest, ClosedRecordsetRaises3704) {
  FixtureDatabase db(kCustomers);
  auto rs = db.Open("SELECT * FROM customers");
  // A Field reference kept from while the recordset was open; after Close even its Name() raises
  // kObjectClosed.
  const Field& id = rs->Fields().Item("ID");
  rs->Close();
  EXPECT_EQ(rs->State(), kStateClosed);
  // Every listed call, down to Eof, Bof and Close itself, must raise kObjectClosed; the index in
  // the message tells which one did not.
  const std::vector<std::function<void()>> actions = {
      [&] { rs->RecordCount(); },
      [&] { rs->MoveFirst(); },
      [&] { rs->MoveNext(); },
      [&] { rs->Eof(); },
      [&] { rs->Bof(); },
      [&] { rs->GetRows(); },
      [&] { rs->Fields().Count(); },
      [&] { rs->Fields().Item(0); },
      [&] { rs->Fields().Item("ID"); },
      [&] { id.Value(); },
      [&] { id.Name(); },
      [&] { rs->Close(); },
  };
  for (std::size_t i = 0; i < actions.size(); ++i) {
    EXPECT_EQ(ErrorOf(actions[i]), err::kObjectClosed) << "action " << i;
  }
}

TEST(RecordsetTest, ReadsOnAfterTheConnectionIsClosedAndGone) {
  FixtureDatabase db(kCustomers);
  auto connection = CreateConnection();
  connection->Open("Data Source=" + db.path().string());
  auto rs = CreateRecordset();
  rs->ActiveConnection(connection);
  rs->Open("SELECT Name FROM customers ORDER BY ID");
  // The connection is closed, unlinked and released and the file deleted before any read.
  connection->Close();
  rs->ActiveConnection(nullptr);
  connection.reset();
  std::filesystem::remove(db.path());  // the records live in the record set alone
  // The count, a move and the second value, Bob, are still read after the database file is gone.
  EXPECT_EQ(rs->RecordCount(), 3);
  rs->MoveNext();
  EXPECT_EQ(rs->Fields().Item(0).Value(), Variant("Bob"));
}

TEST(RecordsetTest, GetRowsTakesTheRecordsFromTheCurrentOneAndLeavesEof) {
  FixtureDatabase db(kCustomers);
  auto rs = db.Open("SELECT ID, Name, Region FROM customers ORDER BY ID");
  // Starting at the second record, GetRows takes Bob and Cy only.
  rs->MoveNext();
  const Rows rows = rs->GetRows();
  // GetRows leaves the recordset at Eof after taking the records.
  EXPECT_TRUE(rs->Eof());
  ASSERT_EQ(rows.field_count(), 3);
  ASSERT_EQ(rows.row_count(), 2);
  // Rows is indexed field first, then record: UBound(1) is the last field index, 2 for three
  // fields, and UBound(2) the last record index, 1 for two records.
  EXPECT_EQ(rows.UBound(1), 2);
  EXPECT_EQ(rows.UBound(2), 1);
  // rows(0, 0) is the ID of the first record taken, Bob's 2 and not Ann's 1.
  EXPECT_EQ(rows(0, 0), Variant(std::int16_t{2}));
  EXPECT_EQ(rows(1, 1), Variant("Cy"));
  EXPECT_EQ(rows(2, 1), Variant("North"));
  // A negative index or one past either bound raises kSubscriptOutOfRange, as do UBound of a third
  // dimension and any index into a default-built Rows.
  EXPECT_EQ(ErrorOf([&] { rows(3, 0); }), err::kSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { rows(0, 2); }), err::kSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { rows(-1, 0); }), err::kSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { rows.UBound(3); }), err::kSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { Rows()(0, 0); }), err::kSubscriptOutOfRange);
  // A second GetRows at Eof has no current record.
  EXPECT_EQ(ErrorOf([&] { rs->GetRows(); }), err::kNoCurrentRecord);
}

// ---- Field types ----

struct TypeCase {
  std::string column;  // declared as in the fixture below
  // The code Field::Type() must report for the column.
  int type;
  // The value expected on the single row.
  Variant value;
};

TEST(FieldTypeTest, DeclaredTypesGiveTheirCodesAndValues) {
  // One column for each declared type; it, rt and tt declare number or text types but are given
  // values of another kind.
  FixtureDatabase db(
      "CREATE TABLE typed (i INTEGER, n INT, s SMALLINT, t TINYINT, b BIGINT, r REAL,"
      " d DOUBLE, f FLOAT, g SINGLE, c CURRENCY, m money, de DECIMAL(10,2), nu NUMERIC,"
      " dt DATE, dtt DateTime, ts TIMESTAMP, tx TEXT, vc VARCHAR(20), ch CHAR(3), me MEMO,"
      " hl HYPERLINK, lt LONGTEXT, bl BLOB, im IMAGE, bo BOOLEAN, bi BIT, odd STRING,"
      " it INTEGER, rt REAL, tt TEXT);"
      "INSERT INTO typed VALUES (7, 100000, -5, 1, 5000000000, 1.5, 2, 0.25, 2.75, 49.9, 12,"
      " 3.25, 10, '2026-12-08', '2026-12-08 21:17:44', 'not a date', 'abc', 'x', 'abc',"
      " 'long text', 'Annual#a.htm#', 'more', x'00ff', x'89504e47', 1, 0, 2.5,"
      " 'seven', 'eight', 9);");
  auto rs = db.Open("SELECT * FROM typed");
  // Integers come back at the sizes the values show: 7 and 1 as 16-bit, 100000 as 32-bit and
  // 5000000000 as a double; currency is held times 10000, so 49.9 is 499000 and 12 is 120000;
  // DECIMAL and NUMERIC give doubles, and date texts become dates with or without a time of day.
  const std::vector<TypeCase> cases = {
      {"i", 3, Variant(std::int16_t{7})},
      {"n", 3, Variant(std::int32_t{100000})},
      {"s", 2, Variant(std::int16_t{-5})},
      {"t", 16, Variant(std::int16_t{1})},
      {"b", 20, Variant(5000000000.0)},
      {"r", 5, Variant(1.5)},
      {"d", 5, Variant(2.0)},
      {"f", 5, Variant(0.25)},
      {"g", 4, Variant(2.75)},
      {"c", 6, Variant(Currency{499000})},
      {"m", 6, Variant(Currency{120000})},
      {"de", 131, Variant(3.25)},
      {"nu", 131, Variant(10.0)},
      {"dt", 7, Variant(MakeDate(2026, 12, 8))},
      {"dtt", 7, Variant(MakeDate(2026, 12, 8, 21, 17, 44))},
      {"ts", 7, Variant("not a date")},  // a date text that does not parse stays text
      {"tx", 202, Variant("abc")},
      {"vc", 202, Variant("x")},
      {"ch", 202, Variant("abc")},
      {"me", 203, Variant("long text")},
      {"hl", 203, Variant("Annual#a.htm#")},
      {"lt", 203, Variant("more")},
      {"bl", 205, Variant(Bytes{0x00, 0xff})},
      {"im", 205, Variant(Bytes{0x89, 0x50, 0x4e, 0x47})},
      {"bo", 11, Variant(true)},
      {"bi", 11, Variant(false)},
      // An unknown declared type goes by what is stored; stored values that do not fit the
      // declared type come back as stored.
      {"odd", 5, Variant(2.5)},
      {"it", 3, Variant("seven")},
      {"rt", 5, Variant("eight")},
      {"tt", 202, Variant("9")},
  };
  // Every column needs a case, so a column added to the table without one fails here.
  ASSERT_EQ(rs->Fields().Count(), static_cast<int>(cases.size()));
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.column);
    const Field& field = rs->Fields().Item(c.column);
    EXPECT_EQ(field.Type(), c.type);
    EXPECT_EQ(field.Value(), c.value);
  }
}

TEST(FieldTypeTest, NullsStayNullWhateverTheType) {
  FixtureDatabase db(
      "CREATE TABLE typed (i INTEGER, c CURRENCY, dt DATE, bl BLOB, bo BOOLEAN);"
      "INSERT INTO typed VALUES (NULL, NULL, NULL, NULL, NULL);");
  auto rs = db.Open("SELECT * FROM typed");
  // Each declared type, currency, date, blob and boolean included, gives Null for a stored NULL
  // and not zero, empty or false.
  for (int i = 0; i < rs->Fields().Count(); ++i) {
    EXPECT_TRUE(rs->Fields().Item(i).Value().IsNull()) << i;
  }
}

TEST(FieldTypeTest, ExpressionsTakeTheTypeOfTheirFirstNonNullValue) {
  FixtureDatabase db;
  // The row with k=1 comes first and its a is NULL, so e6 takes its type from the 2.5 on the next
  // row; e5 has no non-NULL value at all and gets 202, the code TEXT columns get.
  auto rs = db.Open(
      "WITH v(k, a) AS (VALUES (1, NULL), (2, 2.5), (3, 'x'))"
      " SELECT 1 + 1 AS e1, 1.5 * 2 AS e2, 'a' || 'b' AS e3, x'01' AS e4, NULL AS e5,"
      " a + 0 AS e6 FROM v ORDER BY k");
  const std::vector<int> expected = {3, 5, 202, 205, 202, 5};
  ASSERT_EQ(rs->Fields().Count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rs->Fields().Item(i).Type(), expected[i]) << i;
  // 1 + 1 gives 2 as a 16-bit integer, as a stored integer does.
  EXPECT_EQ(rs->Fields().Item("e1").Value(), Variant(std::int16_t{2}));
  // On the first row e6 is still Null, though its type came from a later row.
  EXPECT_TRUE(rs->Fields().Item("e6").Value().IsNull());
}

// ---- Commands and procedures ----

TEST(CommandTest, ProceduresBindPositionalAndNamedArgumentsAndLeaveTheRestNull) {
  FixtureDatabase db(kCustomers);
  // The one body mixes three parameter forms, @a, :b and ?3, and positional arguments fill them in
  // order.
  db.AddProcedure("echo3", "SELECT @a AS a, :b AS b, ?3 AS c");
  // @I1 appears twice in the body, and one argument fills both uses.
  db.AddProcedure("xspb3",
                  "SELECT @I1 AS ID, 'x', 'y', CASE @I1 WHEN 1 THEN 'front' ELSE 'head' END");
  db.AddProcedure("ByRegion", "SELECT Name FROM customers WHERE Region = @r ORDER BY ID");

  // 1 comes back as a 16-bit integer, 'two' as text and 3.5 as a double.
  auto rs = db.Open("EXEC echo3 1, 'two', 3.5");
  EXPECT_EQ(rs->Fields().Item("a").Value(), Variant(std::int16_t{1}));
  EXPECT_EQ(rs->Fields().Item("b").Value(), Variant("two"));
  EXPECT_EQ(rs->Fields().Item("c").Value(), Variant(3.5));

  // The EXEC keyword and the procedure name match without regard to case; fewer arguments than
  // parameters leave the rest Null.
  rs = db.Open("exec ECHO3 'first'");
  EXPECT_EQ(rs->Fields().Item("a").Value(), Variant("first"));
  EXPECT_TRUE(rs->Fields().Item("b").Value().IsNull());
  EXPECT_TRUE(rs->Fields().Item("c").Value().IsNull());

  rs = db.Open("EXEC echo3 @A = 5");  // names are compared without regard to case
  EXPECT_EQ(rs->Fields().Item("a").Value(), Variant(std::int16_t{5}));
  EXPECT_TRUE(rs->Fields().Item("b").Value().IsNull());

  // With or without blanks around = and in either case of the name, the named argument reaches
  // @I1: 2 gives head and 1 gives front.
  rs = db.Open("EXEC xspb3 @I1=2");
  EXPECT_EQ(rs->Fields().Item(3).Value(), Variant("head"));
  rs = db.Open("EXEC xspb3 @i1 = 1");
  EXPECT_EQ(rs->Fields().Item(3).Value(), Variant("front"));

  rs = db.Open("EXEC ByRegion 'North'");
  EXPECT_EQ(rs->RecordCount(), 2);
  rs = db.Open("EXEC ByRegion ");  // an empty macro: @r stays NULL and matches nothing
  EXPECT_EQ(rs->RecordCount(), 0);
}

TEST(CommandTest, RejectsCallsAndBodiesThatCannotRun) {
  FixtureDatabase db(kCustomers);
  db.AddProcedure("one", "SELECT @a AS a");
  db.AddProcedure("pair", "SELECT @a AS a, @b AS b");
  db.AddProcedure("writes", "DELETE FROM customers");
  // The body starts with WITH, as a read query does, but deletes, and it is refused with its own
  // message.
  db.AddProcedure("hidden_write", "WITH c AS (SELECT 1) DELETE FROM customers");
  // Two statements in one body are refused even though both only read.
  db.AddProcedure("two", "SELECT 1; SELECT 2");
  db.AddProcedure("broken", "SELECT * FROM nowhere");
  db.AddProcedure("pragma", "PRAGMA table_info(customers)");
  struct Case {
    std::string command;
    std::string message;
  };
  // Positions count from 1: in "EXEC one 'x" the quote is the 10th character. A NUL byte inside
  // the command is refused and named in the message.
  const std::vector<Case> cases = {
      {"EXEC nosuch", "Unknown procedure nosuch"},
      {"EXEC one 1, 2", "Procedure one has 1 parameter but was given 2 arguments"},
      {"EXEC one @b = 1", "Procedure one has no parameter @b"},
      {"EXEC pair 1, @a = 2", "Parameter @a of procedure pair is given twice"},
      {"EXEC one 'x", "unterminated string starting at position 10"},
      {"EXEC writes", "Procedure writes: the body is not a SELECT or WITH query or a SHAPE"},
      {"EXEC hidden_write", "Procedure hidden_write: only queries that read can be run."},
      {"EXEC two", "Procedure two: only one statement can be run"},
      {"EXEC broken", "Procedure broken: no such table: nowhere"},
      {"EXEC pragma", "Procedure pragma: the body is not a SELECT or WITH query"},
      {"DELETE FROM customers", "not an EXEC call, a SELECT or WITH query, or a SHAPE command"},
      {"SELECT 1; DROP TABLE customers", "only one statement can be run"},
      {std::string("SELECT 1;\0DROP TABLE customers", 30), "NUL"},
      {"", "not an EXEC call"},
  };
  // Each command runs on a new recordset, which must stay closed after the failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto rs = CreateRecordset();
    rs->ActiveConnection(db.connection());
    try {
      rs->Open(c.command);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kCommandError);
      EXPECT_THAT(e.description(), HasSubstr(c.message));
    }
    EXPECT_EQ(rs->State(), kStateClosed);
  }
  // Counted through the file itself: all three customers are still there after the refused
  // commands.
  EXPECT_EQ(CountRows(db.path(), "SELECT * FROM customers"), 3);
}

TEST(CommandTest, LeavesTheDatabaseFileUntouched) {
  FixtureDatabase db(kCustomers);
  db.AddProcedure("writes", "INSERT INTO customers VALUES (9, 'Zed', 'West')");
  // The whole file is read as bytes now, to be compared once the connection is closed.
  const std::string before = ReadFile(db.path());
  {
    auto connection = CreateConnection();
    connection->Open("Data Source=" + db.path().string());
    auto rs = CreateRecordset();
    rs->ActiveConnection(connection);
    rs->Open("SELECT * FROM customers");
    rs->Close();
    // The INSERT body is refused with kCommandError.
    EXPECT_EQ(ErrorOf([&] { rs->Open("EXEC writes"); }), err::kCommandError);
    connection->Close();
  }
  EXPECT_EQ(ReadFile(db.path()), before);
  // Beside identical content, no -journal or -wal file may be left next to the database.
  EXPECT_FALSE(std::filesystem::exists(db.path().string() + "-journal"));
  EXPECT_FALSE(std::filesystem::exists(db.path().string() + "-wal"));
}

TEST(CommandTest, DatabaseWithoutCatalogReportsTheUnknownProcedure) {
  TempDir dir;
  // A plain database made from the customers SQL alone; an EXEC on it must still name the
  // procedure it looked for.
  MakeDatabase(dir / "plain.db", kCustomers);
  auto connection = CreateConnection();
  connection->Open("Data Source=" + (dir / "plain.db").string());
  auto rs = CreateRecordset();
  rs->ActiveConnection(connection);
  EXPECT_THAT(RaisedDescription([&] { rs->Open("EXEC xspb1"); }),
              HasSubstr("Unknown procedure xspb1"));
}

TEST(CommandTest, ArgumentsArriveAsOneValueAndChangeNothing) {
  FixtureDatabase db("CREATE TABLE x (v TEXT); INSERT INTO x VALUES ('kept');");
  // The body gives the argument, its SQLite type, its byte length through a BLOB cast so that a
  // NUL or bytes that are not UTF-8 are counted as well, and the row count of x to show nothing
  // was deleted.
  db.AddProcedure("echo",
                  "SELECT @v AS v, typeof(@v) AS t, length(CAST(@v AS BLOB)) AS n,"
                  " (SELECT count(*) FROM x) AS rows_of_x");
  // The payloads hold SQL that tries to close the quoted text early, a NUL byte, bytes that are
  // not UTF-8, and 1 << 20 = 1048576 'q' followed by a quote and 100 'z'.
  const std::vector<std::string> payloads = {
      "'; DROP TABLE x; --",
      "x'); DELETE FROM x; SELECT ('",
      std::string("before\0after", 12),
      "\xff\xfe\xc3(\x80 not UTF-8",
      std::string(1 << 20, 'q') + "'" + std::string(100, 'z'),
  };
  for (const std::string& payload : payloads) {
    SCOPED_TRACE(payload.substr(0, 40));
    std::string call = "EXEC echo '";
    // Each quote is doubled as the EXEC string syntax needs, so it's is sent as 'it''s'.
    for (char c : payload) call += c == '\'' ? std::string("''") : std::string(1, c);
    call += "'";
    auto rs = db.Open(call);
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Fields().Item("t").Value(), Variant("text"));
    // The byte length must equal payload.size(), e.g. 12 for "before\0after", so nothing was cut
    // at the NUL.
    EXPECT_EQ(rs->Fields().Item("n").Value(),
              Variant::Whole(static_cast<std::int64_t>(payload.size())));
    const Variant value = rs->Fields().Item("v").Value();
    ASSERT_TRUE(value.IsString());
    EXPECT_EQ(value.str(), payload);
    // x still has its one row after each call.
    EXPECT_EQ(rs->Fields().Item("rows_of_x").Value(), Variant(std::int16_t{1}));
  }
  // Text outside the quotes is never run either.
  EXPECT_EQ(ErrorOf([&] { db.Open("EXEC echo 1; DROP TABLE x"); }), err::kCommandError);
  // The 'kept' row is counted straight from the file, apart from the fixture's connection.
  EXPECT_EQ(CountRows(db.path(), "SELECT v FROM x WHERE v = 'kept'"), 1);
}

// ---- Stream ----

TEST(StreamTest, WritesBytesAndSavesThemRaw) {
  TempDir dir;
  const auto path = (dir / "pic1").string();
  auto stream = CreateStream();
  // The type must be set to binary before Open; an open text stream refuses bytes.
  stream->Type(kTypeBinary);
  stream->Open();
  EXPECT_EQ(stream->State(), kStateOpen);
  // The bytes include 0x00, CR and LF, which must reach the file unchanged.
  stream->Write(Variant(Bytes{0x89, 'P', 0x00, '\r', '\n'}));
  stream->Write(Variant(Bytes{0xff}));
  stream->SaveToFile(path, kSaveCreateOverWrite);
  // Writes add up: the file holds the first five bytes and then 0xff, six in all.
  EXPECT_EQ(ReadFile(path), std::string("\x89P\0\r\n\xff", 6));
  stream->Close();

  // Overwriting replaces the whole file, even with fewer bytes.
  stream->Open();
  stream->Write(Variant(Bytes{'a'}));
  stream->SaveToFile(path, kSaveCreateOverWrite);
  EXPECT_EQ(ReadFile(path), "a");
  // Create-not-exist fails on an existing file and leaves it alone, and works on a new one.
  stream->Write(Variant(Bytes{'b'}));
  EXPECT_EQ(ErrorOf([&] { stream->SaveToFile(path, kSaveCreateNotExist); }),
            err::kWriteToFileFailed);
  EXPECT_EQ(ReadFile(path), "a");
  // The refused save left the stream as it was, so the new file gets both bytes.
  stream->SaveToFile((dir / "new").string(), kSaveCreateNotExist);
  EXPECT_EQ(ReadFile(dir / "new"), "ab");
  stream->Close();
}

TEST(StreamTest, RefusesWhatItCannotWrite) {
  TempDir dir;
  auto stream = CreateStream();
  // A new stream is text by default, and 3 is not an accepted type.
  EXPECT_EQ(stream->Type(), kTypeText);
  EXPECT_EQ(ErrorOf([&] { stream->Type(3); }), err::kArgumentsWrongType);
  // Write and Close on a stream that was never opened raise kObjectClosed.
  EXPECT_EQ(ErrorOf([&] { stream->Write(Variant(Bytes{1})); }), err::kObjectClosed);
  EXPECT_EQ(ErrorOf([&] { stream->Close(); }), err::kObjectClosed);
  stream->Open();
  // An open text stream refuses bytes with kNotAllowedInContext, which differs from a wrong
  // argument.
  EXPECT_EQ(ErrorOf([&] { stream->Write(Variant(Bytes{1})); }), err::kNotAllowedInContext);
  // The type can only change while closed, and Open cannot be repeated.
  EXPECT_EQ(ErrorOf([&] { stream->Type(kTypeBinary); }), err::kObjectOpen);
  EXPECT_EQ(ErrorOf([&] { stream->Open(); }), err::kObjectOpen);
  stream->Close();
  stream->Type(kTypeBinary);
  stream->Open();
  // In binary mode only Bytes can be written; Null and text are wrong types.
  EXPECT_EQ(ErrorOf([&] { stream->Write(Variant::Null()); }), err::kArgumentsWrongType);
  EXPECT_EQ(ErrorOf([&] { stream->Write(Variant("text")); }), err::kArgumentsWrongType);
  // 3 is not an accepted save option.
  EXPECT_EQ(ErrorOf([&] { stream->SaveToFile((dir / "x").string(), 3); }),
            err::kArgumentsWrongType);
  // A path under folders that do not exist cannot be written and gives kWriteToFileFailed.
  EXPECT_EQ(ErrorOf([&] {
              stream->SaveToFile((dir / "no" / "such" / "folder").string(), kSaveCreateOverWrite);
            }),
            err::kWriteToFileFailed);
  // The save refused for its option created no file.
  EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

}  // namespace
}  // namespace nimbo

// Parameter macros: their expansion from the selected node and today's date, and that a quoted
// value always reaches the procedure as exactly one value.
#include "data/query_macros.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/data_service.h"
#include "nimbo/date.h"
#include "nimbo/memory_tree_view.h"
#include "nimbo/nimbo.h"
#include "testing/browser_fixture.h"

namespace nimbo {
namespace {

class QueryMacrosTest : public ::testing::Test {
 protected:
  // The fixed clock makes TODAY expand to the same date on every run; the tree is handed in with
  // no browser.
  QueryMacrosTest() : control_(std::make_shared<RunTimeContainer>(), nullptr) {
    control_.SetControls(tree_, nullptr);
    control_.SetClock(FixedClock(MakeDate(2026, 12, 8, 21, 17, 44)));
  }
  void Select(const std::string& key, const std::string& text) {
    // Adds a top-level node and selects it, so the macros expand from that node.
    auto node = tree_->Add(nullptr, Relationship::kLast, key, text, "");
    node->Selected(true);
  }
  std::string Expand(const std::string& macro) { return ExpandMacros(StateOf(control_), macro); }

  std::shared_ptr<MemoryTreeView> tree_ = std::make_shared<MemoryTreeView>();
  Nimbo control_;
};

// Names match case-insensitively and whole: TEXTS is unknown, and unknown or empty names give one
// space. LKEY and lkey7 both give 42 from this key. CKEY with two digits quotes that many leading
// key characters; one digit or none gives ''.
TEST_F(QueryMacrosTest, Expansions) {
  Select("0000000042G7", "Smith");
  const struct {
    const char* macro;
    const char* expansion;
  } cases[] = {
      {"TEXT", " 'Smith'"},
      {"text", " 'Smith'"},
      {"TEXTS", " "},
      {"TODAY", " '08 Dec 2026'"},
      {"Today", " '08 Dec 2026'"},
      {"LKEY", " 42"},
      {"lkey7", " 42"},
      {"CKEY05", " '00000'"},
      {"CKEY12", " '0000000042G7'"},
      {"CKEY5", " ''"},
      {"CKEY", " ''"},
      {"", " "},
      {"anything", " "},
  };
  for (const auto& c : cases) EXPECT_EQ(Expand(c.macro), c.expansion) << c.macro;
}

// A key with no readable number, a negative width, or no selected node gives an empty expansion,
// so nothing follows the procedure name.
TEST_F(QueryMacrosTest, TextKeysAndFailures) {
  Select("ABCDEG12", "x");
  EXPECT_EQ(Expand("CKEY05"), " 'ABCDE'");
  EXPECT_EQ(Expand("LKEY"), "");  // not a number: the query ends at the procedure name
  EXPECT_EQ(Expand("CKEY-1"), "");

  tree_->SelectedItem()->Selected(false);
  EXPECT_EQ(Expand("TEXT"), "");
  EXPECT_EQ(Expand("LKEY"), "");
  EXPECT_EQ(Expand("TODAY"), " '08 Dec 2026'");  // needs no node
  EXPECT_EQ(Expand(""), " ");
}

// Each single quote is doubled inside the quotes; CKEY03 counts the key's characters before
// doubling, so "O'K" becomes 'O''K'.
TEST_F(QueryMacrosTest, QuotesAreDoubled) {
  Select("O'Key", "O'Brien");
  EXPECT_EQ(Expand("TEXT"), " 'O''Brien'");
  EXPECT_EQ(Expand("CKEY03"), " 'O''K'");
}

// Whatever a node's text holds, the call made from it carries one value and changes nothing.
TEST(QueryMacrosInjectionTest, NodeTextsArriveAsOneValue) {
  // echo returns its one parameter and the victims row count, so any text that escaped its quotes
  // would change column 0 or the count of 1.
  testing::BrowserDatabase db("CREATE TABLE victims (v TEXT); INSERT INTO victims VALUES ('x');");
  db.AddProcedure("echo", "SELECT ?1 AS v, (SELECT COUNT(*) FROM victims) AS n");
  testing::BrowserUnderTest b(db);
  ControlState& s = StateOf(b.control);
  auto tree = std::make_shared<MemoryTreeView>();
  b.control.SetControls(tree, nullptr);
  s.mSrv = std::make_shared<Srv>();
  ASSERT_TRUE(s.mSrv->ConnectionString(db.path().string()));

  // The texts include a quote, statement-ending and argument-closing quote sequences, an embedded
  // NUL, invalid UTF-8, and a megabyte of quotes.
  const std::string texts[] = {
      "O'Brien",
      "'; DROP TABLE victims; --",
      "', 2) --",
      std::string("nul\0byte", 8),
      "\xFF\xFE not utf-8 \xC3",
      std::string(1 << 20, '\''),
  };
  for (const std::string& text : texts) {
    tree->Clear();
    tree->Add(nullptr, Relationship::kLast, "", text, "")->Selected(true);
    ASSERT_TRUE(ReadData(s, "EXEC echo" + ExpandMacros(s, "TEXT"), s.mRS)) << s.mSrv->last_error();
    // The whole Variant is compared, so the NUL and every byte after it must come back unchanged.
    EXPECT_TRUE(s.mRS->Fields().Item(0).Value() == Variant(text)) << text.substr(0, 40);
    EXPECT_EQ(s.mRS->Fields().Item(1).Value().ToLong(), 1);
  }
  EXPECT_EQ(testing::CountRows(db.path(), "SELECT * FROM victims"), 1);
}

}  // namespace
}  // namespace nimbo

// Refresh and node display on a real browser-definition database: the lazily built tree, its
// node identity, the role check, pruning, and the events of every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "control/control_state.h"
#include "navigation/navigation_tree.h"
#include "nimbo/date.h"
#include "nimbo/headless_browser.h"
#include "nimbo/memory_tree_view.h"
#include "testing/browser_fixture.h"

namespace nimbo {
namespace {

using testing::BrowserDatabase;
using testing::BrowserUnderTest;
using Lines = std::vector<std::string>;

// The navigation rows of the worked example, with customers, regions and shops behind them.
constexpr char kExample[] =
    "INSERT INTO nav VALUES (1, 'Home', 'F', 0, NULL, NULL, NULL, NULL),"
    " (2, 'Customers', 'G', 1, 'CustList', NULL, NULL, '1:2'),"
    " (3, 'Customer', 'N', 2, NULL, NULL, 'card', ''),"
    " (4, 'Regions', 'R', 1, 'RegionList', 'LKEY', 'globe', NULL),"
    " (5, 'Shops', 'N', 4, 'ShopList', 'LKEY', 'shop', NULL);"
    "INSERT INTO pages VALUES (1, '', '', 'front'), (2, '', '', '<html><body><div>');"
    "INSERT INTO sections VALUES (1, 99, NULL, 'Elsewhere', 'CustList', NULL, 'S', NULL, '.');"
    "CREATE TABLE customers (ID INTEGER, Name TEXT);"
    "INSERT INTO customers VALUES (7, 'Smith'), (7, 'Smith again'), (9, NULL);"
    "CREATE TABLE regions (ID INTEGER, Name TEXT, Parent INTEGER);"
    "INSERT INTO regions VALUES (10, 'North', 4), (11, 'South', 4), (12, 'Far North', 10);"
    "CREATE TABLE shops (ID INTEGER, Name TEXT, Region INTEGER);"
    "INSERT INTO shops VALUES (100, 'Harbour', 4), (101, 'Mill', 10);";

// Each test gets a fresh database built from kExample plus three procedures, a tree view and a
// headless browser wired into the control, a fixed clock and user role 2. tree_ and browser_ are
// declared after b_, so they are initialized after it but before this constructor body runs, which
// is where SetControls hands them over.
class NodeDisplayTest : public ::testing::Test {
 protected:
  NodeDisplayTest() : db_(kExample), b_(db_) {
    // CustList takes no argument and keeps insertion order, so the two records with ID 7 come back
    // in a known order.
    db_.AddProcedure("CustList", "SELECT ID, Name FROM customers ORDER BY rowid");
    // RegionList and ShopList take the node's key value as ?1: for the Regions node, whose Key is
    // 0000000004F, RegionList(4) yields North and South and ShopList(4) yields Harbour.
    db_.AddProcedure("RegionList", "SELECT ID, Name FROM regions WHERE Parent = ?1");
    db_.AddProcedure("ShopList", "SELECT ID, Name FROM shops WHERE Region = ?1");
    // The controls must be set before any RefreshBrowser, since the refresh builds its nodes in
    // tree_ and navigates browser_.
    b_.control.SetControls(tree_, browser_);
    b_.control.SetClock(FixedClock(MakeDate(2026, 12, 8, 21, 17, 44)));
    // Role 2 is in the Customers row's access list '1:2'; the refused-role test switches to 3.
    b_.control.UserRole(2);
  }

  // Linear scan of the sibling chain through Child() and Next(); a missing text records a
  // non-fatal failure and returns nullptr, so the test goes on.
  std::shared_ptr<Node> Child(const std::shared_ptr<Node>& parent, const std::string& text) {
    for (auto child = parent->Child(); child; child = child->Next()) {
      if (child->Text() == text) return child;
    }
    ADD_FAILURE() << "no child " << text << " under " << parent->Text();
    return nullptr;
  }
  // The texts come in tree order, and the tree is sorted (checked after a refresh), so expected
  // lists are alphabetical, with "" first.
  std::vector<std::string> ChildTexts(const std::shared_ptr<Node>& parent) {
    std::vector<std::string> texts;
    for (auto child = parent->Child(); child; child = child->Next()) texts.push_back(child->Text());
    return texts;
  }
  // Selects a node as the user would and displays it; returns the events it raised.
  Lines Display(const std::shared_ptr<Node>& node) {
    // Cleared first so the returned lines hold only this display's events.
    b_.events->lines.clear();
    // Selected as a click would be, before the display runs.
    node->Selected(true);
    b_.control.DisplayFor(node);
    return b_.events->lines;
  }
  // A refresh leaves exactly one root, as the first test asserts.
  std::shared_ptr<Node> Root() { return tree_->Roots().front(); }

  BrowserDatabase db_;
  BrowserUnderTest b_;
  std::shared_ptr<MemoryTreeView> tree_ = std::make_shared<MemoryTreeView>();
  std::shared_ptr<HeadlessBrowser> browser_ = std::make_shared<HeadlessBrowser>();
};

TEST_F(NodeDisplayTest, RefreshBuildsTheRootAndShowsTheFrontPage) {
  b_.control.RefreshBrowser();
  ASSERT_EQ(tree_->Roots().size(), 1u);
  const auto root = Root();
  EXPECT_EQ(root->Text(), "Data Browser");
  // The Tag is the five-digit nav ID followed by the row's kind letter: row 1, kind F, gives
  // 00001F.
  EXPECT_EQ(root->Tag(), "00001F");
  EXPECT_EQ(root->Image(), "Net");
  EXPECT_EQ(root->ForeColor(), 0xFF0000);
  EXPECT_TRUE(root->Expanded());
  EXPECT_TRUE(root->Selected());
  EXPECT_TRUE(tree_->Sorted());
  EXPECT_TRUE(tree_->Enabled());
  EXPECT_EQ(tree_->MousePointer(), 1);
  EXPECT_EQ(browser_->LocationURL(), (db_.dir() / "fp.htm").string());

  // Only nav rows whose parent is 1 appear; rows 3 and 5 hang under rows 2 and 4.
  EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"Customers", "Regions"}));
  const auto customers = Child(root, "Customers");
  EXPECT_EQ(customers->Tag(), "00002G");
  // The Key is the ten-digit ID followed by the parent's kind letter: ID 2 under the F root gives
  // 0000000002F.
  EXPECT_EQ(customers->Key(), "0000000002F");
  // The Customers row has a NULL image column and still gets "group".
  EXPECT_EQ(customers->Image(), "group");
  EXPECT_EQ(customers->ForeColor(), 0xFF0000);
  const auto regions = Child(root, "Regions");
  EXPECT_EQ(regions->Tag(), "00004R");
  EXPECT_EQ(regions->Key(), "0000000004F");
  EXPECT_EQ(regions->Image(), "globe");
  // The root's page is the front page: nothing else was shown or logged.
  EXPECT_EQ(b_.events->lines, (Lines{"Busy|True", "Busy|False"}));
}

TEST_F(NodeDisplayTest, AListNodeGetsOneChildPerRecord) {
  b_.control.RefreshBrowser();
  const auto customers = Child(Root(), "Customers");
  const Lines events = Display(customers);
  // The View entry names the node by its path: the root text, a backslash, then the node text.
  EXPECT_EQ(events, (Lines{"Busy|True", "LogIt|View|Data Browser\\Customers", "Busy|False"}));
  EXPECT_EQ(browser_->LocationURL(), (db_.dir() / "oDatNav.htm").string());
  EXPECT_TRUE(customers->Expanded());
  EXPECT_EQ(tree_->LastMadeVisible(), customers);

  std::vector<std::string> keys;
  for (auto child = customers->Child(); child; child = child->Next()) {
    EXPECT_EQ(child->Tag(), "00003N");
    EXPECT_EQ(child->Image(), "card");
    keys.push_back(child->Key());
  }
  // Two records with the same key value get different Keys through the node count; a Null
  // text becomes the empty text.
  std::sort(keys.begin(), keys.end());
  // With three nodes already in the tree, the records in CustList order end in 3, 4 and 5: Smith
  // gets 0000000007G3, Smith again 0000000007G4, and ID 9 0000000009G5.
  EXPECT_EQ(keys, (std::vector<std::string>{"0000000007G3", "0000000007G4", "0000000009G5"}));
  EXPECT_EQ(ChildTexts(customers), (std::vector<std::string>{"", "Smith", "Smith again"}));
}

// Regions is kind R: its RegionList records reuse its own row (tag 00004R, image globe), and the
// rows of its child nav row 5 (ShopList) follow with tag 00005N and image shop.
TEST_F(NodeDisplayTest, ARecursiveNodeGetsItsRecordsThenItsLeafRows) {
  b_.control.RefreshBrowser();
  const auto regions = Child(Root(), "Regions");
  Display(regions);
  EXPECT_EQ(ChildTexts(regions), (std::vector<std::string>{"Harbour", "North", "South"}));
  EXPECT_EQ(Child(regions, "North")->Tag(), "00004R");
  EXPECT_EQ(Child(regions, "North")->Image(), "globe");
  EXPECT_EQ(Child(regions, "Harbour")->Tag(), "00005N");
  EXPECT_EQ(Child(regions, "Harbour")->Image(), "shop");

  const auto north = Child(regions, "North");
  // ShopList(10) yields Mill and RegionList(10) yields Far North.
  Display(north);  // LKEY reads 10 back from the front of its Key
  EXPECT_EQ(ChildTexts(north), (std::vector<std::string>{"Far North", "Mill"}));
}

// Role 3 is not in '1:2': nothing is logged, no children are made, the page is blanked, the tree
// stays enabled and the node is not made visible.
TEST_F(NodeDisplayTest, RefusedRoleShowsABlankPageWithoutAMessage) {
  b_.control.UserRole(3);
  b_.control.RefreshBrowser();
  const auto customers = Child(Root(), "Customers");
  EXPECT_EQ(Display(customers), (Lines{"Busy|True", "Busy|False"}));
  EXPECT_EQ(customers->Children(), 0);
  EXPECT_EQ(browser_->LocationURL(), "about:blank");
  EXPECT_TRUE(tree_->Enabled());
  EXPECT_NE(tree_->LastMadeVisible(), customers);
}

// The root's children already exist, so a second display leaves the node count unchanged and
// raises only the Busy pair.
TEST_F(NodeDisplayTest, AFolderDisplayedTwiceOnlyRebuildsItsPage) {
  b_.control.RefreshBrowser();
  const auto root = Root();
  const int count = tree_->Count();
  EXPECT_EQ(Display(root), (Lines{"Busy|True", "Busy|False"}));
  EXPECT_EQ(tree_->Count(), count);
}

// Selecting a sibling drops the children of the open branch; showing Customers again reruns
// CustList and rebuilds all three.
TEST_F(NodeDisplayTest, SelectingASiblingPrunesTheOpenBranch) {
  b_.control.RefreshBrowser();
  const auto customers = Child(Root(), "Customers");
  const auto regions = Child(Root(), "Regions");
  Display(customers);
  ASSERT_EQ(customers->Children(), 3);
  Display(regions);
  EXPECT_EQ(customers->Children(), 0);
  EXPECT_EQ(regions->Children(), 3);
  Display(customers);  // made again from the database
  EXPECT_EQ(customers->Children(), 3);
  EXPECT_EQ(regions->Children(), 0);
}

// Talking(true) turns on the BlaBla diagnostic lines, which come after Busy|False.
TEST_F(NodeDisplayTest, OddTagsAndFailures) {
  b_.control.Talking(true);
  b_.control.RefreshBrowser();
  const auto root = Root();
  const struct {
    const char* tag;
    Lines events;
    bool made_visible;
  } cases[] = {
      {"00003X", {"Busy|True", "Busy|False"}, true},  // unknown kind
      {"00099F", {"Busy|True", "Busy|False"}, true},  // names no row: shows nothing
      {"abcdeF", {"Busy|True", "Busy|False", "BlaBla|Error: 13, Type mismatch"}, false},
      {"", {"Busy|True", "Busy|False", "BlaBla|Error: 13, Type mismatch"}, false},
  };
  for (const auto& c : cases) {
    // An empty key, with the text "odd".
    auto node = tree_->Add(root, Relationship::kChild, "", "odd", "");
    node->Tag(c.tag);
    EXPECT_EQ(Display(node), c.events) << c.tag;
    EXPECT_EQ(browser_->LocationURL(), "about:blank") << c.tag;
    EXPECT_EQ(tree_->LastMadeVisible() == node, c.made_visible) << c.tag;
    EXPECT_TRUE(tree_->Enabled()) << c.tag;
  }
}

TEST_F(NodeDisplayTest, AFailedNodeQueryEndsTheDisplay) {
  // Deleting CustList's procedure makes the Customers query fail; the message arrives inside the
  // Busy pair and the page stays blank.
  db_.Run("DELETE FROM nimbo_procedures WHERE name = 'CustList';");
  b_.control.RefreshBrowser();
  const auto customers = Child(Root(), "Customers");
  EXPECT_EQ(Display(customers),
            (Lines{"Busy|True", "NimboMessage|Error Reading Data From Database", "Busy|False"}));
  EXPECT_EQ(browser_->LocationURL(), "about:blank");
}

TEST_F(NodeDisplayTest, ListRowsWithoutChildRowsOrRecords) {
  // Orphans has a NULL access list, which admits every role, and no nav row lists it as parent.
  db_.Run(
      "INSERT INTO nav VALUES (6, 'Orphans', 'G', 1, 'CustList', NULL, NULL, NULL),"
      " (7, 'Nobody', 'G', 1, 'NoOne', NULL, NULL, NULL),"
      " (8, 'Odd images', 'F', 1, NULL, NULL, NULL, NULL),"
      " (9, 'Plain', 'N', 8, NULL, NULL, NULL, NULL);");
  // NoOne returns no rows: the node is still logged and expanded, with no children.
  db_.AddProcedure("NoOne", "SELECT ID, Name FROM customers WHERE 0");
  b_.control.RefreshBrowser();
  const auto orphans = Child(Root(), "Orphans");
  Display(orphans);
  ASSERT_EQ(orphans->Children(), 3);
  // Without a child nav row, each record gets tag 00000 with no kind letter and an empty image.
  EXPECT_EQ(orphans->Child()->Tag(), "00000");
  EXPECT_EQ(orphans->Child()->Image(), "");
  // Displaying such a child does nothing but clear the page.
  EXPECT_EQ(Display(orphans->Child()), (Lines{"Busy|True", "Busy|False"}));

  const auto nobody = Child(Root(), "Nobody");
  EXPECT_EQ(Display(nobody), (Lines{"Busy|True", "LogIt|View|Data Browser\\Nobody", "Busy|False"}));
  EXPECT_EQ(nobody->Children(), 0);
  EXPECT_TRUE(nobody->Expanded());

  const auto folder = Child(Root(), "Odd images");
  Display(folder);
  EXPECT_EQ(Child(folder, "Plain")->Image(), "group");  // a Null image column
}

// A second refresh replaces the tree: one root with two children (a count of 3), and the earlier
// Customers records are gone.
TEST_F(NodeDisplayTest, ASecondRefreshRebuildsTheTree) {
  b_.control.RefreshBrowser();
  Display(Child(Root(), "Customers"));
  b_.control.RefreshBrowser();
  ASSERT_EQ(tree_->Roots().size(), 1u);
  EXPECT_EQ(tree_->Count(), 3);
  EXPECT_EQ(Child(Root(), "Customers")->Children(), 0);
}

// Items of the ':' list are compared as numbers: "01" admits 1, and " 2 " and "2.0" admit 2. An
// empty or Null list admits any role. "a:2" still admits 2, while role 0 is not matched by the
// empty item in "1::3" nor by "x".
TEST(HasAccessTest, ItemsAreComparedAsNumbers) {
  const struct {
    Variant list;
    int role;
    bool admitted;
  } cases[] = {
      {"1:3", 1, true}, {"1:3", 3, true},           {"1:3", 2, false}, {"", 2, true},
      {"01", 1, true},  {Variant::Null(), 5, true}, {"a:2", 2, true},  {"1::3", 0, false},
      {" 2 ", 2, true}, {"2.0", 2, true},           {"x", 0, false},
  };
  for (const auto& c : cases) {
    ControlState s;
    // UserRole is a 16-bit field, hence the cast.
    s.UserRole = static_cast<std::int16_t>(c.role);
    EXPECT_EQ(HasAccess(s, c.list), c.admitted) << c.list.ToText() << " role " << c.role;
  }
}

}  // namespace
}  // namespace nimbo

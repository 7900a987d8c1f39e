// nimbo render, run as a real program over a fixture database: the walk by node texts, the
// JSON-line events, link processing and the tree dump, and a selection that matches nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/browser_fixture.h"
#include "testing/test_support.h"

namespace nimbo {
namespace {

using nlohmann::json;
using testing::BrowserDatabase;
using testing::ReadFile;
using testing::RunCommand;

// Splits the output at each `\n` and parses every piece as JSON; json::parse throws on a piece
// that is not JSON, so a stray text line or a blank line in the middle fails the test. A final
// newline ends the loop because `start` reaches `size()`, and output without one still gets its
// last piece: with `end` at npos, substr takes the rest. Empty output gives no lines.
std::vector<json> Lines(const std::string& out) {
  std::vector<json> lines;
  size_t start = 0;
  while (start < out.size()) {
    const size_t end = out.find('\n', start);
    lines.push_back(json::parse(out.substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class RenderCommandTest : public ::testing::Test {
 protected:
  // Builds the fixture: three nav rows, with Sales and Staff only under the first. Staff only is
  // the one a role-2 user is refused. Section 5 hangs on node 2 and runs SalesList. Page 2 holds
  // the opening HTML of the report, and one region contains `<b>` so that escaping can be checked.
  RenderCommandTest()
      : db_("INSERT INTO nav VALUES (1, 'Home', 'F', 0, NULL, NULL, NULL, NULL),"
            " (2, 'Sales', 'F', 1, NULL, NULL, NULL, NULL),"
            " (3, 'Staff only', 'F', 1, NULL, NULL, NULL, '1');"
            "INSERT INTO sections VALUES (5, 2, NULL, 'Sales', 'SalesList', '', 'S', NULL, 'ALL');"
            "INSERT INTO pages VALUES (1, '', '', '<p>front</p>'), (2, '', '', "
            "'<html><body><div>');"
            "CREATE TABLE sales (ID INTEGER, Region TEXT, Units INTEGER, Amount CURRENCY);"
            "INSERT INTO sales VALUES (1, 'North', 10, 1500.5), (2, 'South <b>', 5, 250);") {
    // Ordering by ID fixes the order of the rows in the page.
    db_.AddProcedure("SalesList", "SELECT * FROM sales ORDER BY ID");
  }
  // Every run uses the fixture database and a fixed `--now`, so the page's date line compares
  // exactly.
  testing::CommandResult Render(const std::string& args) {
    return RunCommand(std::string(NIMBO_CLI_PATH) + " render --db '" + db_.path().string() +
                      "' --now 2026-12-08T21:17:44 " + args);
  }
  BrowserDatabase db_;
};

TEST_F(RenderCommandTest, WalksByTextAndWritesThePage) {
  // The text after `^` is split as the expected events show: 000120000000042 becomes form 00012
  // and ID 0000000042.
  const auto r = Render(
      "--heading 'Acme Stores' --display-path --select Sales --tree "
      "--url 'oDatNav.htm^000120000000042'");
  ASSERT_EQ(r.status, 0) << r.out;
  const auto lines = Lines(r.out);
  const std::string page = (db_.dir() / "oDatNav.htm").string();
  // The first refresh blanks the pane and then shows fp.htm. Selecting Sales goes busy, blanks the
  // pane, shows the page, logs the view and ends busy. Then the form URL is processed.
  const std::vector<json> expected_head = {
      {{"event", "Busy"}, {"IsBusy", true}},
      {{"event", "Navigate"}, {"url", "about:blank"}},
      {{"event", "Busy"}, {"IsBusy", false}},
      {{"event", "Navigate"}, {"url", (db_.dir() / "fp.htm").string()}},
      {{"event", "Busy"}, {"IsBusy", true}},
      {{"event", "Navigate"}, {"url", "about:blank"}},
      {{"event", "Navigate"}, {"url", page}},
      {{"event", "LogIt"}, {"AType", "View"}, {"ANarration", "Data Browser\\Sales"}},
      {{"event", "Busy"}, {"IsBusy", false}},
      {{"event", "LogIt"}, {"AType", "Form"}, {"ANarration", "Form #:00012,  ID=0000000042"}},
      {{"event", "OpenForm"}, {"nFrm", "00012"}, {"nID", "0000000042"}},
      {{"event", "ProcessURL"}, {"url", "oDatNav.htm^000120000000042"}, {"result", true}},
  };
  // The one extra line is the Tree dump that `--tree` adds at the end.
  ASSERT_EQ(lines.size(), expected_head.size() + 1) << r.out;
  for (size_t i = 0; i < expected_head.size(); ++i) EXPECT_EQ(lines[i], expected_head[i]) << i;
  // The event name comes first on every line.
  EXPECT_EQ(r.out.rfind("{\"event\":\"Busy\",\"IsBusy\":true}", 0), 0u);

  const json& tree = lines.back();
  EXPECT_EQ(tree["event"], "Tree");
  ASSERT_EQ(tree["nodes"].size(), 1u);
  const json& root = tree["nodes"][0];
  EXPECT_EQ(root["text"], "Data Browser");
  EXPECT_EQ(root["tag"], "00001F");
  EXPECT_EQ(root["image"], "Net");
  // Both nav rows under the first one show here because no `--role` is given. Sales comes first
  // and carries the selection.
  ASSERT_EQ(root["children"].size(), 2u);
  EXPECT_EQ(root["children"][0]["text"], "Sales");
  EXPECT_EQ(root["children"][0]["selected"], true);
  EXPECT_EQ(root["children"][0]["key"], "0000000002F");

  // The front page is page 1's stored HTML with CRLF added.
  EXPECT_EQ(ReadFile(db_.dir() / "fp.htm"), "<p>front</p>\r\n");
  // The page shows the derived values. `South <b>` is escaped. CURRENCY gets separators and two
  // decimals: 1500.5 becomes 1,500.50. The totals are Units 10+5=15 and Amount
  // 1500.5+250=1,750.50. Section 5 becomes TTL005 and TBL005. The stored opening is closed with
  // upper-case tags.
  EXPECT_EQ(ReadFile(page),
            "<html><body><div><table width=100%><tr><td class=pgl>Acme Stores</td>"
            "<td class=pgr>Tuesday, 08 Dec 2026 09:17:44 PM</td></table><p class=mh>Report:  "
            "Sales\r\n"
            "<p id='TTL005' class=ph><img src='circle.gif'>  Sales<table id='TBL005' border=1 "
            "width=100%><tr><td class=thc>Region</td><td class=thc>Units</td>"
            "<td class=thc>Amount</td>\r\n"
            "<tr><td class=tdl>North</td><td class=tdr>10</td><td class=tdr>1,500.50</td>\r\n"
            "<tr><td class=tdl>South &lt;b&gt;</td><td class=tdr>5</td>"
            "<td class=tdr>250.00</td>\r\n"
            "<tr><td class=tfl>Total:</td><td class=tfr>15</td><td class=tfr>1,750.50</td>"
            "</table><br><br>\r\n"
            "<br><br><p class=pgl>Data Browser\\Sales\r\n"
            "</DIV></BODY></HTML>\r\n");
}

TEST_F(RenderCommandTest, ARefusedNodeShowsNoPage) {
  const auto r = Render("--role 2 --select 'Staff only'");
  ASSERT_EQ(r.status, 3) << r.out;  // nothing failed, but the display showed no page
  const auto lines = Lines(r.out);
  // The display blanked the pane and went idle without navigating to any page, hence status 3.
  EXPECT_EQ(lines.back(), (json{{"event", "Busy"}, {"IsBusy", false}}));
  EXPECT_EQ(lines[lines.size() - 2], (json{{"event", "Navigate"}, {"url", "about:blank"}}));
}

TEST_F(RenderCommandTest, ASelectionThatMatchesNoNodeIsAnError) {
  // The redirections apply left to right: stderr goes to the captured stdout, then stdout goes to
  // /dev/null, so `out` holds only the error text naming the unmatched selection.
  const auto r = Render("--select Sales --select Nowhere 2>&1 >/dev/null");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("Nowhere"), std::string::npos) << r.out;
}

TEST_F(RenderCommandTest, ActivePortOtherThan80ReadsNothing) {
  // `--talking` is needed for the BlaBla hint to appear. The failed read still shows as a
  // NimboMessage.
  const auto r = Render("--active-port 0 --talking");
  ASSERT_EQ(r.status, 1) << r.out;  // the reads failed
  EXPECT_NE(r.out.find(R"({"event":"BlaBla","sBlaBla":"Please set ActivePort to 80"})"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(R"({"event":"NimboMessage","sMessage":"Error Reading Data From Database"})"),
            std::string::npos);
}

// The exit status says whether every requested display showed its page: 0 only then, 1 when
// the component reported a failure (whether or not its diagnostics are printed), 2 for a
// selection that matches no node, 3 when a display showed no page without any failure.
TEST_F(RenderCommandTest, TheExitStatusSaysWhetherEveryDisplayShowedItsPage) {
  const struct {
    const char* label;
    std::string args;
    int status;
  } cases[] = {
      {"every page shown", "--select Sales", 0},
      {"a read refused", "--active-port 0", 1},
      {"a page command failed", "--select Sales --print", 1},
      {"no such node", "--select Nowhere", 2},
      {"a refused node", "--role 2 --select 'Staff only'", 3},
  };
  for (const auto& c : cases) {
    // Diagnostics are discarded: only the exit status is compared.
    const auto r = Render(c.args + " 2>/dev/null");
    EXPECT_EQ(r.status, c.status) << c.label << "\n" << r.out;
  }
  // A file that is no database: the connection fails.
  testing::WriteFile(db_.dir() / "garbage.db", std::string(3000, '\x17'));
  // Calls RunCommand directly, because Render() would pass the fixture database instead.
  const auto r = RunCommand(std::string(NIMBO_CLI_PATH) + " render --db '" +
                            (db_.dir() / "garbage.db").string() + "' 2>/dev/null");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Connection cannot be established."), std::string::npos) << r.out;
}

// A page that cannot be written is reported by the component only as a diagnostic; the
// command still knows, and fails, whether or not it prints diagnostics. The earlier page stays.
TEST_F(RenderCommandTest, APageThatCannotBeWrittenFailsTheRun) {
  // Covers both ways the write can fail: a full filesystem and a read-only one.
  for (const bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only folder" : "full disk");
    // A 64 KiB scratch filesystem. The test is skipped, with the reason, where the host cannot
    // mount one.
    testing::ScratchMount disk(64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const std::string folder = " --folder '" + disk.path().string() + "'";
    // The first run must succeed so that there is an earlier page whose survival can be checked.
    ASSERT_EQ(Render("--select Sales" + folder).status, 0);
    const std::string earlier = ReadFile(disk / "oDatNav.htm");
    if (read_only) {
      disk.MakeReadOnly();
    } else {
      disk.Fill();
    }
    const std::string reason = read_only ? "Read-only file system" : "No space left on device";

    auto r = Render("--select Sales" + folder);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("BlaBla"), std::string::npos) << r.out;  // not asked for
    // Without `--talking`, the output does not name the page file at all, yet the status is still
    // 1.
    EXPECT_EQ(r.out.find((disk / "oDatNav.htm").string()), std::string::npos) << r.out;

    r = Render("--talking --select Sales" + folder);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(R"({"event":"BlaBla","sBlaBla":"Error: 75, Path/File access error"})"),
              std::string::npos)
        << r.out;
    // With `--talking`, both the component's error 75 and the command's line naming the file and
    // the system's reason appear.
    EXPECT_NE(r.out.find((disk / "oDatNav.htm").string() + ": cannot write (" + reason + ")"),
              std::string::npos)
        << r.out;
    // The failed write left the earlier page's bytes untouched.
    EXPECT_EQ(ReadFile(disk / "oDatNav.htm"), earlier);
    const auto files = testing::FileNames(disk.path());
    // No file whose name starts with a dot is left behind in the folder.
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [](const std::string& name) { return name.front() == '.'; }),
              0);
  }
}

}  // namespace
}  // namespace nimbo

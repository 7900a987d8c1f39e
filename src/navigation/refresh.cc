// Refreshing the browser and displaying a node.
#include "navigation/refresh.h"

#include <exception>
#include <optional>
#include <string>

#include "control/app_files.h"
#include "control/control_state.h"
#include "control/diagnostics.h"
#include "data/startup_load.h"
#include "navigation/navigation_tree.h"
#include "nimbo/error.h"
#include "report/page_builder.h"

namespace nimbo {
namespace {

// Runs one step whose failure is passed over.
template <class Step>
void Skipping(Step&& step) {
  // Only std::exception is caught. Anything else still propagates out of the step.
  try {
    step();
  } catch (const std::exception&) {
  }
}

// The node the last step added (91 when there is none).
Node& WorkNode(const ControlState& s) {
  if (!s.mNode) throw Error(err::kObjectNotSet);
  return *s.mNode;
}

// How a display ends before its normal end.
enum class Ending { kNormal, kCommon, kReadFailure };

// The kind-specific part of a display; throws on a run-time error.
Ending DisplayKind(ControlState& s, const std::shared_ptr<Node>& node) {
  // A tag of "00007F" gives id 7 and kind "F". A tag of five characters or fewer gives an empty
  // kind, which the check below turns away.
  const std::string tag = node->Tag();
  const std::int16_t id = Variant(tag.substr(0, 5)).ToInteger();
  const std::string kind = tag.size() > 5 ? tag.substr(5, 1) : std::string();

  // Runs before the kind check, so every display prunes the siblings of the selected node, even
  // one that then shows nothing.
  PruneSiblings(s);

  if (kind != "F" && kind != "G" && kind != "R" && kind != "N") return Ending::kNormal;
  // A Tag whose id names no navigation row shows nothing, rather than another row's page.
  const std::optional<int> row = FindNavRow(s, id);
  if (!row) return Ending::kNormal;
  // A refused role ends the display quietly: no page, no message and no EnsureVisible.
  if (!HasAccess(s, s.NavRows(nav::kAccess, *row))) return Ending::kCommon;
  const std::int32_t page_id = s.NavRows(nav::kId, *row).ToLong();

  if (kind == "F") {
    AddFolderChildren(s, node, id);
    node->Expanded(true);
    BuildPage(s, page_id);
  } else if (kind == "G") {
    // The template is the first navigation row whose parent is this id. Each record child takes
    // that row's tag and image, so a click on it shows that row's page.
    std::optional<int> template_row;
    for (int r = 0; r < s.NavRows.row_count() && !template_row; ++r) {
      const Variant& parent = s.NavRows(nav::kParent, r);
      if (!parent.IsNull() && !parent.IsEmpty() && parent.ToDouble() == id) template_row = r;
    }
    // DisplayNode turns a failed read into the kReadError message. In that case no children are
    // added and no page is built.
    if (!ReadNodeQuery(s, *row)) return Ending::kReadFailure;
    AddRecordChildren(s, node, template_row);
    BuildPage(s, page_id);
  } else if (kind == "R") {
    if (!ReadNodeQuery(s, *row)) return Ending::kReadFailure;
    // This row is its own template, so its record children show this same page. Its child rows of
    // kind "N" that have a procedure then add further records under the same node. A failed read
    // there ends the display after the page was built.
    AddRecordChildren(s, node, row);
    BuildPage(s, page_id);
    for (int r = 0; r < s.NavRows.row_count(); ++r) {
      const Variant& parent = s.NavRows(nav::kParent, r);
      if (parent.IsNull() || parent.IsEmpty() || parent.ToDouble() != id) continue;
      const Variant& row_kind = s.NavRows(nav::kKind, r);
      if (!row_kind.IsString() || row_kind.str() != "N") continue;
      const Variant& procedure = s.NavRows(nav::kProcedure, r);
      if (procedure.IsNull() || procedure.ToText().empty()) continue;
      if (!ReadNodeQuery(s, r)) return Ending::kReadFailure;
      AddRecordChildren(s, node, r);
    }
  } else {
    // Kind "N" only builds its page.
    BuildPage(s, page_id);
  }
  return Ending::kNormal;
}

}  // namespace

// Each step is wrapped separately, so one failure does not stop the steps after it. The root's tag
// "00001F" makes DisplayNode treat it as a folder for navigation id 1.
void RefreshTree(ControlState& s) {
  Skipping([&] { LoadBrowser(s); });
  Skipping([&] { Tree(s).Clear(); });
  Skipping([&] { Tree(s).Sorted(true); });
  Skipping([&] { s.mNode = Tree(s).Add(); });
  Skipping([&] { WorkNode(s).Tag("00001F"); });
  Skipping([&] { WorkNode(s).Text("Data Browser"); });
  Skipping([&] { WorkNode(s).ForeColor(kNodeColour); });
  Skipping([&] { WorkNode(s).Image("Net"); });
  Skipping([&] { WorkNode(s).Expanded(true); });
  Skipping([&] { WorkNode(s).Selected(true); });
  Skipping([&] { DisplayNode(s, SelectedNode(s)); });
  Skipping([&] { Browser(s).Navigate(AppFilePath(s, "fp.htm")); });
}

void DisplayNode(ControlState& s, const std::shared_ptr<Node>& Node) {
  // Busy(false) and the re-enabling of the tree below run whatever happens inside the try block.
  // The caught error is reported only after them.
  s.events->Busy(true);
  std::exception_ptr failure;
  try {
    if (!Node || !s.mTV || !s.mBM) throw Error(err::kObjectNotSet);
    Tree(s).Enabled(false);
    Browser(s).Navigate("about:blank");
    // True only for a node with no children yet. This keeps a node that is shown again from
    // getting its children added a second time.
    s.NeedChildren = Node->Children() == 0;
    switch (DisplayKind(s, Node)) {
      case Ending::kNormal:
        Node->EnsureVisible();
        break;
      case Ending::kCommon:
        break;
      case Ending::kReadFailure:
        s.events->NimboMessage(kReadError);
        break;
    }
  } catch (...) {
    // Every exception is held here, not only nimbo::Error, until the tree is usable again.
    failure = std::current_exception();
  }
  s.events->Busy(false);
  Skipping([&] { Tree(s).MousePointer(1); });
  Skipping([&] { Tree(s).Enabled(true); });
  if (failure) ReportError(s, AsError(failure));
}

}  // namespace nimbo

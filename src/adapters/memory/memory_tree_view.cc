// nimbo::MemoryTreeView: the TreeView interface over the in-memory tree state, plus what the
// host reads back.
#include "nimbo/memory_tree_view.h"

#include <cstdint>

#include "adapters/memory/memory_tree_state.h"
#include "nimbo/error.h"

namespace nimbo {

using internal::Place;

// The view owns its tree state; its own flags (label edit, enabled, mouse pointer, refresh count)
// are kept here, not in the state.
MemoryTreeView::MemoryTreeView() : state_(std::make_unique<internal::TreeState>()) {}

MemoryTreeView::~MemoryTreeView() = default;

void MemoryTreeView::LabelEdit(int value) { label_edit_ = value; }
void MemoryTreeView::Sorted(bool value) { state_->SetSorted(value); }
void MemoryTreeView::Enabled(bool value) { enabled_ = value; }
void MemoryTreeView::MousePointer(int value) { mouse_pointer_ = value; }
// Refresh only counts calls, which RefreshCount reports back to the host.
void MemoryTreeView::Refresh() { ++refresh_count_; }
std::string MemoryTreeView::PathSeparator() const { return state_->separator(); }

void MemoryTreeView::Clear() { state_->Clear(); }

std::shared_ptr<Node> MemoryTreeView::Add() {
  // The no-argument form appends an empty top-level node without a key, so it never clashes in the
  // key table.
  return state_->Share(state_->AddNode(0, Place::kLast, 0, "", "", ""));
}

std::shared_ptr<Node> MemoryTreeView::Add(const std::shared_ptr<Node>& relative,
                                          Relationship relationship, const std::string& key,
                                          const std::string& text, const std::string& image) {
  // With no relative the relationship is ignored and the node is appended at the top level;
  // otherwise Resolve raises before anything is added when the relative is removed or foreign.
  if (!relative) return state_->Share(state_->AddNode(0, Place::kLast, 0, key, text, image));
  return state_->Share(
      state_->AddRelated(state_->Resolve(relative), relationship, key, text, image));
}

int MemoryTreeView::Count() const { return state_->Count(); }

std::shared_ptr<Node> MemoryTreeView::Item(int index) const {
  const std::uint32_t slot = state_->At(index);
  // An index or key that finds nothing raises err::kSubscriptOutOfRange rather than returning
  // null.
  if (slot == 0) throw Error(err::kSubscriptOutOfRange);
  return state_->Share(slot);
}

std::shared_ptr<Node> MemoryTreeView::Item(const std::string& key) const {
  const std::uint32_t slot = state_->Find(key);
  if (slot == 0) throw Error(err::kSubscriptOutOfRange);
  return state_->Share(slot);
}

void MemoryTreeView::Remove(int index) {
  const std::uint32_t slot = state_->At(index);
  if (slot == 0) throw Error(err::kSubscriptOutOfRange);
  // The whole subtree goes, and slots may then be compacted, which renumbers the handles still
  // held.
  state_->RemoveSubtree(slot);
}

std::shared_ptr<Node> MemoryTreeView::SelectedItem() const {
  // SelectedItem raises when nothing is selected, while SelectedOrNull below returns null instead.
  if (state_->selected() == 0) throw Error(err::kObjectNotSet);
  return state_->Share(state_->selected());
}

void MemoryTreeView::PathSeparator(const std::string& separator) {
  state_->set_separator(separator);
}

int MemoryTreeView::LabelEdit() const { return label_edit_; }
bool MemoryTreeView::Sorted() const { return state_->sorted(); }
bool MemoryTreeView::Enabled() const { return enabled_; }
int MemoryTreeView::MousePointer() const { return mouse_pointer_; }
int MemoryTreeView::RefreshCount() const { return refresh_count_; }

std::shared_ptr<Node> MemoryTreeView::SelectedOrNull() const {
  return state_->Share(state_->selected());
}

std::shared_ptr<Node> MemoryTreeView::LastMadeVisible() const {
  return state_->Share(state_->last_visible());
}

std::vector<std::shared_ptr<Node>> MemoryTreeView::Roots() const {
  std::vector<std::shared_ptr<Node>> roots;
  const internal::TreeState& state = *state_;
  // Only the top-level list is followed; Walk covers the whole tree.
  for (std::uint32_t slot = state.roots().first; slot != 0; slot = state.record(slot).next) {
    roots.push_back(state.Share(slot));
  }
  return roots;
}

void MemoryTreeView::Walk(
    const std::function<void(const std::shared_ptr<Node>& node, int depth)>& visit) const {
  state_->Walk(visit);
}

}  // namespace nimbo

// The memory tree view's node records and the tree-wide state behind them: numbering through a
// slot index, keys through an open addressing table, sibling order through linked lists plus a
// sort index, and the handles the host holds.
#include "adapters/memory/memory_tree_state.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "nimbo/error.h"
#include "nimbo/text.h"

namespace nimbo::internal {
namespace {

// Folds through AsciiLower and then to unsigned char, so bytes above 127 compare as 128 to 255
// rather than as negative values.
unsigned char Folded(char c) { return static_cast<unsigned char>(AsciiLower(c)); }

// Compares two texts as their bytes with ASCII letters in lower case: <0, 0 or >0.
int CompareFolded(std::string_view a, std::string_view b) {
  // Only the common prefix is compared byte by byte: "abc" against "ABD" first differs at index 2,
  // where 'c' < 'd' gives -1.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = Folded(a[i]);
    const unsigned char y = Folded(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // A tie on the whole prefix is settled by length, so "ab" sorts before "abc".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

// ---- TreeNode ----

TreeNode::~TreeNode() {
  // A handle cut loose by removal or by the tree's destructor has a null tree_ and skips this, so
  // it never reaches into a tree that is gone.
  if (tree_ != nullptr) tree_->ForgetHandle(slot_);
}

TreeState& TreeNode::Live() const {
  // Every member goes through here, so any use of a removed node raises err::kObjectNotSet instead
  // of reading a record that was reset.
  if (tree_ == nullptr) throw Error(err::kObjectNotSet);
  return *tree_;
}

std::string TreeNode::Tag() const {
  const TreeState& tree = Live();
  return tree.SharedText(tree.record(slot_).tag);
}

void TreeNode::Tag(const std::string& value) {
  TreeState& tree = Live();
  tree.SetSharedText(&tree.record(slot_).tag, value);
}

std::string TreeNode::Text() const { return Live().record(slot_).text.str(); }

// Text goes through TreeState rather than into the record so that, while sorted, the node moves to
// its new place among its siblings.
void TreeNode::Text(const std::string& value) { Live().ChangeText(slot_, value); }

std::string TreeNode::Key() const { return Live().record(slot_).key.str(); }

// The key change goes through the key table so lookups stay in step; a duplicate raises and leaves
// the old key in place.
void TreeNode::Key(const std::string& value) { Live().ChangeKey(slot_, value); }

std::int32_t TreeNode::ForeColor() const { return Live().record(slot_).fore_color; }

// Colour and expansion are plain record fields with no index behind them, so they are written
// directly.
void TreeNode::ForeColor(std::int32_t value) { Live().record(slot_).fore_color = value; }

std::string TreeNode::Image() const {
  const TreeState& tree = Live();
  return tree.SharedText(tree.record(slot_).image);
}

void TreeNode::Image(const std::string& value) {
  TreeState& tree = Live();
  tree.SetSharedText(&tree.record(slot_).image, value);
}

bool TreeNode::Expanded() const { return Live().record(slot_).expanded; }

void TreeNode::Expanded(bool value) { Live().record(slot_).expanded = value; }

bool TreeNode::Selected() const { return Live().selected() == slot_; }

void TreeNode::Selected(bool value) {
  TreeState& tree = Live();
  if (value) {
    tree.set_selected(slot_);
  } else if (tree.selected() == slot_) {
    tree.set_selected(0);
  }
}

// The count is kept in the group by each Link and Unlink, so no walk of the list is needed.
int TreeNode::Children() const { return static_cast<int>(Live().record(slot_).children.count); }

std::shared_ptr<Node> TreeNode::Child() const {
  const TreeState& tree = Live();
  return tree.Share(tree.record(slot_).children.first);
}

std::shared_ptr<Node> TreeNode::FirstSibling() const {
  const TreeState& tree = Live();
  // For a top-level node the parent is 0 and GroupOf gives the top-level list.
  return tree.Share(tree.GroupOf(tree.record(slot_).parent).first);
}

std::shared_ptr<Node> TreeNode::LastSibling() const {
  const TreeState& tree = Live();
  return tree.Share(tree.GroupOf(tree.record(slot_).parent).last);
}

std::shared_ptr<Node> TreeNode::Next() const {
  const TreeState& tree = Live();
  return tree.Share(tree.record(slot_).next);
}

std::shared_ptr<Node> TreeNode::Parent() const {
  const TreeState& tree = Live();
  return tree.Share(tree.record(slot_).parent);
}

// The position comes from the numbering index, not from the sibling list.
int TreeNode::Index() const { return static_cast<int>(Live().Position(slot_)); }

std::string TreeNode::FullPath() const { return Live().FullPath(slot_); }

void TreeNode::EnsureVisible() {
  TreeState& tree = Live();
  // Only the ancestors are expanded, not the node itself; the node is then remembered as the one
  // last made visible.
  for (std::uint32_t n = tree.record(slot_).parent; n != 0; n = tree.record(n).parent) {
    tree.record(n).expanded = true;
  }
  tree.set_last_visible(slot_);
}

// ---- TreeState::Store ----

std::uint32_t TreeState::Store::Append() {
  // A chunk is added only when every existing one is full: with kChunk 4096, slot 4096 opens the
  // second chunk. Records never move, so references to earlier slots stay valid across Append.
  if (size_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<NodeRecord[]>(kChunk));
  return static_cast<std::uint32_t>(size_++);
}

void TreeState::Store::Truncate(std::size_t size) {
  // Records past the new size are reset first, then whole chunks no longer needed are dropped:
  // size 1 keeps one chunk, 4097 keeps two.
  for (std::size_t slot = size; slot < size_; ++slot) {
    (*this)[static_cast<std::uint32_t>(slot)] = NodeRecord();
  }
  size_ = size;
  chunks_.resize((size + kChunk - 1) / kChunk);
}

// ---- TreeState ----

TreeState::TreeState() : keys_([this](std::uint32_t slot) { return store_[slot].key.view(); }) {
  // Taking slot 0 with an empty record gives every real node a nonzero slot, so 0 can mean none
  // throughout.
  store_.Append();  // slot 0 stands for "no node"
}

TreeState::~TreeState() {
  // Hosts may hold nodes longer than the tree; they must find them removed, not dangling.
  for (auto& [slot, handle] : handles_) handle->tree_ = nullptr;
}

std::shared_ptr<Node> TreeState::Share(std::uint32_t slot) const {
  if (slot == 0) return nullptr;
  if (auto held = handles_.find(slot); held != handles_.end()) {
    // The handle already held is returned again, so the host sees one object per node for as long
    // as it holds it.
    return held->second->shared_from_this();
  }
  // handles_ is mutable and the handle needs a writable tree, hence the cast; the map keeps only a
  // raw pointer, which the handle's destructor erases, so the tree never keeps a node object alive
  // itself.
  auto handle = std::make_shared<TreeNode>(const_cast<TreeState*>(this), slot);
  handles_.emplace(slot, handle.get());
  return handle;
}

void TreeState::Walk(
    const std::function<void(const std::shared_ptr<Node>& node, int depth)>& visit) const {
  // A preorder walk without a stack: step down to the first child when there is one, else climb
  // through parents until one has a next sibling, moving depth with each step.
  std::uint32_t slot = roots_.first;
  int depth = 0;
  while (slot != 0) {
    visit(Share(slot), depth);
    if (store_[slot].children.first != 0) {
      slot = store_[slot].children.first;
      ++depth;
      continue;
    }
    // Climb until an ancestor (or the node itself) has a next sibling.
    while (slot != 0 && store_[slot].next == 0) {
      slot = store_[slot].parent;
      --depth;
    }
    // When the climb passes above the top level, slot is 0 and the walk ends.
    if (slot != 0) slot = store_[slot].next;
  }
}

std::uint32_t TreeState::AddNode(std::uint32_t parent, Place place, std::uint32_t anchor,
                                 std::string_view key, std::string_view text,
                                 std::string_view image) {
  // The duplicate check runs before anything is appended, so a raise leaves the tree unchanged; an
  // empty key is never checked or indexed, so many nodes may share it.
  if (!key.empty() && keys_.Find(key) != 0) throw Error(err::kKeyNotUnique);
  // store_.size() is the slot the next Append returns, so this keeps every slot number below the
  // uint32 maximum.
  if (store_.size() > std::numeric_limits<std::uint32_t>::max() - 1) {
    throw Error(err::kOutOfMemory);
  }
  const std::uint32_t slot = store_.Append();
  NodeRecord& node = store_[slot];
  node.key.Assign(key);
  node.text.Assign(text);
  node.image = pool_.Acquire(image);
  node.live = true;
  numbering_.Append();
  // The key goes in only after the record holds it, since the table reads keys through the record.
  if (!key.empty()) keys_.Insert(slot);
  // Linking comes last because, while sorted, it orders the node by the text just assigned.
  Link(slot, parent, place, anchor);
  return slot;
}

std::uint32_t TreeState::AddRelated(std::uint32_t relative, Relationship relationship,
                                    std::string_view key, std::string_view text,
                                    std::string_view image) {
  // Every relationship but kChild places the node in relative's own sibling group; kChild appends
  // it to relative's children.
  const std::uint32_t parent = store_[relative].parent;
  switch (relationship) {
    case Relationship::kFirst:
      return AddNode(parent, Place::kFirst, 0, key, text, image);
    case Relationship::kLast:
      return AddNode(parent, Place::kLast, 0, key, text, image);
    case Relationship::kNext:
      return AddNode(parent, Place::kAfter, relative, key, text, image);
    case Relationship::kPrevious:
      return AddNode(parent, Place::kBefore, relative, key, text, image);
    case Relationship::kChild:
      return AddNode(relative, Place::kLast, 0, key, text, image);
  }
  // Reached only for a value outside the enum's named cases.
  throw Error::WithDetail(err::kInvalidCall,
                          "Unknown relationship " + std::to_string(static_cast<int>(relationship)));
}

std::uint32_t TreeState::Resolve(const std::shared_ptr<Node>& node) const {
  // A Node of another implementation fails the cast, a cut-loose handle raises err::kObjectNotSet,
  // and a live handle of another TreeState is refused too.
  const auto* handle = dynamic_cast<const TreeNode*>(node.get());
  if (handle == nullptr) {
    throw Error::WithDetail(err::kInvalidCall,
                            "The relative node does not belong to this tree view");
  }
  if (handle->tree_ == nullptr) throw Error(err::kObjectNotSet);
  if (handle->tree_ != this) {
    throw Error::WithDetail(err::kInvalidCall,
                            "The relative node does not belong to this tree view");
  }
  return handle->slot_;
}

std::uint32_t TreeState::At(int index) const {
  // Indexes are 1-based; 0 and negatives give 0 before the cast to size_t, which would otherwise
  // turn them into huge values.
  if (index < 1) return 0;
  return static_cast<std::uint32_t>(numbering_.SlotAt(static_cast<std::size_t>(index)));
}

std::uint32_t TreeState::Find(std::string_view key) const {
  // Empty keys are never put in the key table, so an empty key finds nothing.
  if (key.empty()) return 0;
  return keys_.Find(key);
}

void TreeState::RemoveSubtree(std::uint32_t slot) {
  // Only the subtree root is unlinked, which also takes it out of the sort index; descendants keep
  // their links, since their whole groups go with them.
  Unlink(slot);
  std::vector<std::uint32_t> pending = {slot};
  while (!pending.empty()) {
    const std::uint32_t n = pending.back();
    pending.pop_back();
    // Children are pushed before Kill resets n's record, which would lose children.first; each
    // child's next is read while that child is still intact.
    for (std::uint32_t c = store_[n].children.first; c != 0; c = store_[c].next) {
      pending.push_back(c);
    }
    // The root already left the sort index in Unlink, so only descendants are erased from it here.
    Kill(n, n != slot);
  }
  // Compaction waits until the whole subtree is gone, since it renumbers every slot.
  CompactIfSparse();
}

void TreeState::Kill(std::uint32_t slot, bool in_sort_index) {
  NodeRecord& node = store_[slot];
  if (in_sort_index && sorted_) {
    // The erase needs the record's present parent and text, which SortsBefore reads, so it comes
    // before the record is reset.
    sort_index_.Erase(slot, [this](auto a, auto b) { return SortsBefore(a, b); });
  }
  if (!node.key.empty()) keys_.Erase(slot);
  numbering_.Kill(slot);
  pool_.Release(node.tag);
  pool_.Release(node.image);
  CutLoose(slot);
  // The record stays behind until the slots are compacted; it holds nothing meanwhile.
  node = NodeRecord();
}

void TreeState::CutLoose(std::uint32_t slot) {
  // Selection and the last-visible mark fall back to 0 rather than naming an empty record; the
  // handle is detached and unregistered so its later destruction does nothing.
  if (selected_ == slot) selected_ = 0;
  if (last_visible_ == slot) last_visible_ = 0;
  if (auto held = handles_.find(slot); held != handles_.end()) {
    held->second->tree_ = nullptr;
    handles_.erase(held);
  }
}

void TreeState::Clear() {
  // Handles are cut loose before the records go, so held nodes raise instead of reading fresh
  // records under their old slots.
  for (auto& [slot, handle] : handles_) handle->tree_ = nullptr;
  handles_.clear();
  // Truncate(1) keeps the empty slot 0. sorted_ is left as it was; with the index emptied, later
  // additions fill it one by one.
  store_.Truncate(1);
  numbering_.Reset();
  keys_.Clear();
  pool_.Clear();
  sort_index_.Clear();
  roots_ = SiblingGroup();
  selected_ = 0;
  last_visible_ = 0;
  next_order_ = 1;
}

void TreeState::SetSorted(bool value) {
  if (value == sorted_) return;
  sorted_ = value;
  // Turning sorting on reorders every sibling list by text now; turning it off only drops the
  // index and leaves the lists in their sorted order.
  if (value) {
    SortAll();
  } else {
    sort_index_.Clear();
  }
}

void TreeState::SetSharedText(std::uint32_t* id, std::string_view text) {
  // Acquiring first means that when the new text equals the old, its pool entry is taken again
  // before it is let go.
  const std::uint32_t acquired = pool_.Acquire(text);
  pool_.Release(*id);
  *id = acquired;
}

void TreeState::ChangeText(std::uint32_t slot, std::string_view text) {
  NodeRecord& node = store_[slot];
  // While unsorted, or when the text changes only in ASCII letter case (say "abc" to "ABC"), the
  // node keeps its place, so the text is simply replaced.
  if (!sorted_ || CompareFolded(node.text.view(), text) == 0) {
    node.text.Assign(text);
    return;
  }
  // The sort key changes: take the node out of its group's order and put it back by text.
  const std::uint32_t parent = node.parent;
  // Unlink must precede the text change, since the sort index finds the node by its old text.
  // Relinking hands out a new arrival number, so the node goes after siblings of equal text; kLast
  // is ignored while sorted.
  Unlink(slot);
  node.text.Assign(text);
  Link(slot, parent, Place::kLast, 0);
}

void TreeState::ChangeKey(std::uint32_t slot, std::string_view key) {
  NodeRecord& node = store_[slot];
  // An unchanged key returns here, since the lookup below would otherwise find the node itself and
  // raise.
  if (key == node.key.view()) return;
  // The check precedes the erase, so a raise leaves the old key indexed.
  if (!key.empty() && keys_.Find(key) != 0) throw Error(err::kKeyNotUnique);
  if (!node.key.empty()) keys_.Erase(slot);
  node.key.Assign(key);
  if (!key.empty()) keys_.Insert(slot);
}

std::string TreeState::FullPath(std::uint32_t slot) const {
  std::vector<std::uint32_t> chain;
  // The chain runs from the node up to its top-level ancestor and is read back reversed: top-level
  // "A" with child "B" gives "A\B" under the default separator.
  for (std::uint32_t n = slot; n != 0; n = store_[n].parent) chain.push_back(n);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path += separator_;
    path += store_[*it].text.view();
  }
  return path;
}

bool TreeState::SortsBefore(std::uint32_t a, std::uint32_t b) const {
  const NodeRecord& x = store_[a];
  const NodeRecord& y = store_[b];
  // Parent slots first keep each sibling group together in the index, groups ordered by parent
  // slot with the top level (parent 0) first.
  if (x.parent != y.parent) return x.parent < y.parent;
  const int by_text = CompareFolded(x.text.view(), y.text.view());
  if (by_text != 0) return by_text < 0;
  // Arrival order breaks ties on text, so equal texts stay in the order they were linked.
  return x.order < y.order;
}

void TreeState::Link(std::uint32_t slot, std::uint32_t parent, Place place, std::uint32_t anchor) {
  // The parent is set first because SortsBefore reads it during the index insertion.
  store_[slot].parent = parent;
  SiblingGroup& group = MutableGroupOf(parent);
  ++group.count;
  if (sorted_) {
    store_[slot].order = NextOrder();
    // The returned slot becomes the sibling to insert before when it shares the parent; otherwise
    // the new node is last of its group and is appended.
    const std::uint32_t after =
        sort_index_.Insert(slot, [this](auto a, auto b) { return SortsBefore(a, b); });
    // The index holds every group one after another; past this group's end comes another's.
    ListInsertBefore(group, slot, after != 0 && store_[after].parent == parent ? after : 0);
    return;
  }
  switch (place) {
    case Place::kFirst:
      ListInsertBefore(group, slot, group.first);
      break;
    case Place::kLast:
      ListInsertBefore(group, slot, 0);
      break;
    case Place::kBefore:
      ListInsertBefore(group, slot, anchor);
      break;
    case Place::kAfter:
      // Inserting before the anchor's next puts the node right after it; when the anchor is last
      // its next is 0 and the node is appended.
      ListInsertBefore(group, slot, store_[anchor].next);
      break;
  }
}

void TreeState::Unlink(std::uint32_t slot) {
  NodeRecord& node = store_[slot];
  SiblingGroup& group = MutableGroupOf(node.parent);
  // The node leaves the index while its parent and text still match what the index ordered it by.
  if (sorted_) sort_index_.Erase(slot, [this](auto a, auto b) { return SortsBefore(a, b); });
  (node.prev != 0 ? store_[node.prev].next : group.first) = node.next;
  (node.next != 0 ? store_[node.next].prev : group.last) = node.prev;
  // prev and next are cleared so a later ListInsertBefore starts from a detached node; parent is
  // kept, and callers that relink pass it in again.
  node.prev = 0;
  node.next = 0;
  --group.count;
}

// A `before` of 0 appends.
void TreeState::ListInsertBefore(SiblingGroup& group, std::uint32_t slot, std::uint32_t before) {
  // With group A, B and before B, after is A, and X ends up between them; with before 0 the node
  // follows the present last, or becomes first and last of an empty group.
  const std::uint32_t after = before != 0 ? store_[before].prev : group.last;
  store_[slot].prev = after;
  store_[slot].next = before;
  (after != 0 ? store_[after].next : group.first) = slot;
  (before != 0 ? store_[before].prev : group.last) = slot;
}

std::uint32_t TreeState::NextOrder() {
  // At the uint32 maximum every node is renumbered from 1 in list order, so the counter restarts
  // low instead of wrapping to 0.
  if (next_order_ == std::numeric_limits<std::uint32_t>::max()) RenumberOrders();
  return next_order_++;
}

void TreeState::RenumberOrders() {
  // The lists are in sort order, so numbering each group along its list keeps that order and
  // leaves the sort index valid.
  next_order_ = 1;
  for (std::uint32_t n = roots_.first; n != 0; n = store_[n].next) store_[n].order = next_order_++;
  for (std::uint32_t slot = 1; slot < store_.size(); ++slot) {
    if (!store_[slot].live) continue;
    for (std::uint32_t n = store_[slot].children.first; n != 0; n = store_[n].next) {
      store_[n].order = next_order_++;
    }
  }
}

void TreeState::SortAll() {
  // Equal texts keep their present order: the arrival numbers follow the lists first.
  RenumberOrders();
  std::vector<std::uint32_t> all;
  all.reserve(numbering_.live());
  for (std::uint32_t slot = 1; slot < store_.size(); ++slot) {
    if (store_[slot].live) all.push_back(slot);
  }
  std::sort(all.begin(), all.end(), [this](auto a, auto b) { return SortsBefore(a, b); });
  sort_index_.Assign(all);
  // Relink each group along the index, where its members stand together.
  for (std::uint32_t slot : all) {
    SiblingGroup& group = MutableGroupOf(store_[slot].parent);
    group.first = 0;
    group.last = 0;
  }
  for (std::uint32_t slot : all) {
    store_[slot].prev = 0;
    store_[slot].next = 0;
    ListInsertBefore(MutableGroupOf(store_[slot].parent), slot, 0);
  }
}

bool TreeState::SortIndexAgreesWithLists() const {
  std::vector<std::uint32_t> expected;
  if (sorted_) {
    // Groups in the order of their parents' slots, the top-level group first.
    for (std::uint32_t n = roots_.first; n != 0; n = store_[n].next) expected.push_back(n);
    for (std::uint32_t slot = 1; slot < store_.size(); ++slot) {
      if (!store_[slot].live) continue;
      for (std::uint32_t n = store_[slot].children.first; n != 0; n = store_[n].next) {
        expected.push_back(n);
      }
    }
  }
  return sort_index_.Flatten() == expected;
}

void TreeState::CompactIfSparse() {
  const std::size_t live = numbering_.live();
  const std::size_t slots = store_.size() - 1;
  // Compacts only with at least 64 slots besides slot 0 and more than twice as many slots as live
  // nodes: 100 slots with 40 live compacts, 100 with 50 does not.
  if (slots < 64 || slots <= 2 * live) return;
  // Live slots keep their order under the new numbers, so the numbering, the sort index (which
  // orders by parent slot first) and every link stay consistent once renamed.
  std::vector<std::uint32_t> renumber(store_.size(), 0);
  // renumber[0] stays 0, so every link meaning none maps to none.
  std::uint32_t next = 1;
  for (std::uint32_t slot = 1; slot < store_.size(); ++slot) {
    if (store_[slot].live) renumber[slot] = next++;
  }
  for (std::uint32_t slot = 1; slot < store_.size(); ++slot) {
    const std::uint32_t to = renumber[slot];
    // A new number is never above the old one, so moving in ascending order never overwrites a
    // live record not yet moved.
    if (to != 0 && to != slot) store_[to] = std::move(store_[slot]);
  }
  // Truncate resets the moved-from records left past the last live one.
  store_.Truncate(next);
  for (std::uint32_t slot = 1; slot < next; ++slot) {
    NodeRecord& node = store_[slot];
    node.parent = renumber[node.parent];
    node.prev = renumber[node.prev];
    node.next = renumber[node.next];
    node.children.first = renumber[node.children.first];
    node.children.last = renumber[node.children.last];
  }
  roots_.first = renumber[roots_.first];
  roots_.last = renumber[roots_.last];
  selected_ = renumber[selected_];
  last_visible_ = renumber[last_visible_];
  keys_.Renumber(renumber);
  sort_index_.Renumber(renumber);
  // The map is rebuilt rather than edited in place, since a handle's new number may equal another
  // handle's old one.
  std::unordered_map<std::uint32_t, TreeNode*> handles;
  handles.reserve(handles_.size());
  for (auto& [slot, handle] : handles_) {
    handle->slot_ = renumber[slot];
    handles.emplace(handle->slot_, handle);
  }
  handles_ = std::move(handles);
  numbering_.Reset(live);
}

}  // namespace nimbo::internal

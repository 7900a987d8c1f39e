// The web host's tree as its page draws it: one compact row per node in display order, written
// directly rather than through a JSON document (a tree of 100,000 nodes is sent after every
// change), versioned, with the change from the version before as splices.
#ifndef NIMBO_APPS_SERVE_TREE_ROWS_H_
#define NIMBO_APPS_SERVE_TREE_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "nimbo/memory_tree_view.h"

namespace nimbo::app::serve {

// Appends a text as a JSON string; invalid UTF-8 is replaced rather than fatal.
void AppendJsonString(const std::string& text, std::string& out);

// Each row is [index, depth, text, image, expanded, selected, children, colour, may open].
// Not thread-safe: the component thread's alone.
class TreeRows {
 public:
  // Notes that the host displayed `node`: a folder, list or recursive node that has been and
  // has no children is empty; one that has not may yet have some, and is drawn with an
  // expander. `tree_count` is the tree's node count, which bounds the record.
  void Opened(const std::shared_ptr<Node>& node, int tree_count);
  // Makes the rows of `tree` again; a change makes a new version.
  void Update(const MemoryTreeView& tree);
  // Appends the tree for a caller that has version `since`: nothing when it has this one,
  // "treeDelta" when it has the one before, otherwise the whole "tree"; each with its comma.
  void AppendTree(std::int64_t since, std::string& out) const;
  std::int64_t version() const { return version_; }

 private:
  // Writes each row's text into `rows`, the rows joined by commas, and where each ends.
  void MakeRows(const MemoryTreeView& tree, std::string& rows,
                std::vector<std::size_t>& row_ends) const;
  // The change from the previous rows to the new ones as a list of splices, in JSON.
  std::string Splices(const std::string& rows, const std::vector<std::size_t>& row_ends) const;

  // The tree as last sent: its rows, where each ends, its version, and the splices that made
  // it from the version before.
  std::string rows_;
  std::vector<std::size_t> row_ends_;
  // Versions start from the clock, so that a client of a server that restarted never takes the
  // new server's changes for ones to its own tree.
  std::int64_t version_ = 0;
  bool started_ = false;
  std::string splices_;
  std::unordered_map<const Node*, std::weak_ptr<Node>> opened_;
};

}  // namespace nimbo::app::serve

#endif  // NIMBO_APPS_SERVE_TREE_ROWS_H_

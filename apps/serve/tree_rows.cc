// The web host's tree as compact rows for its page, and the change between two versions.
#include "serve/tree_rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iterator>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace nimbo::app::serve {

namespace {

// "#RRGGBB" for a 0x00BBGGRR colour.
std::string CssColour(std::int32_t bgr) {
  const auto v = static_cast<std::uint32_t>(bgr);
  return fmt::format("#{:02x}{:02x}{:02x}", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// Row `i` of rows joined by commas, without its comma.
std::string_view RowAt(const std::string& rows, const std::vector<std::size_t>& ends,
                       std::size_t i) {
  const std::size_t begin = i == 0 ? 0 : ends[i - 1] + 1;
  return std::string_view(rows).substr(begin, ends[i] - begin);
}

// A row's node: its index, the row's first member.
std::string_view RowNode(std::string_view row) { return row.substr(0, row.find(',')); }

}  // namespace

// Appends a text as a JSON string; invalid UTF-8 is replaced rather than fatal.
void AppendJsonString(const std::string& text, std::string& out) {
  bool plain = true;
  for (unsigned char c : text) {
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
      plain = false;
      break;
    }
  }
  if (plain) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void TreeRows::Opened(const std::shared_ptr<Node>& node, int tree_count) {
  // Forgotten nodes go first, so the record stays as large as the tree at most.
  if (opened_.size() > static_cast<std::size_t>(tree_count)) {
    std::erase_if(opened_, [](const auto& entry) { return entry.second.expired(); });
  }
  opened_[node.get()] = node;
}

void TreeRows::Update(const MemoryTreeView& tree) {
  std::string rows;
  std::vector<std::size_t> ends;
  MakeRows(tree, rows, ends);
  if (started_ && rows == rows_) return;
  if (!started_) {
    started_ = true;
    version_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count() *
               1024;
    splices_.clear();
  } else {
    splices_ = Splices(rows, ends);
  }
  rows_ = std::move(rows);
  row_ends_ = std::move(ends);
  ++version_;
}

void TreeRows::AppendTree(std::int64_t since, std::string& out) const {
  if (since == version_) {
    // The caller has this tree already.
  } else if (since == version_ - 1 && !splices_.empty()) {
    fmt::format_to(std::back_inserter(out), "\"treeDelta\":{{\"from\":{},\"splices\":", since);
    out += splices_;
    out += "},";
  } else {
    out += "\"tree\":[";
    out += rows_;
    out += "],";
  }
}

void TreeRows::MakeRows(const MemoryTreeView& tree, std::string& out,
                        std::vector<std::size_t>& row_ends) const {
  // One compact row per node in display order: the client draws only the rows in view. A list
  // node may have a hundred thousand children, so the rows are written without a format string
  // each, and the colour, the same for most nodes, is spelled once.
  const auto append_number = [&out](long long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
  };
  std::int32_t colour = 0;
  std::string colour_text = CssColour(colour);
  out.clear();
  row_ends.clear();
  tree.Walk([&](const std::shared_ptr<Node>& node, int depth) {
    if (!row_ends.empty()) out += ',';
    out += '[';
    append_number(node->Index());
    out += ',';
    append_number(depth);
    out += ',';
    AppendJsonString(node->Text(), out);
    out += ',';
    AppendJsonString(node->Image(), out);
    out += node->Expanded() ? ",true," : ",false,";
    out += node->Selected() ? "true," : "false,";
    append_number(node->Children());
    out += ",\"";
    if (const std::int32_t fore = node->ForeColor(); fore != colour) {
      colour = fore;
      colour_text = CssColour(colour);
    }
    out += colour_text;
    // Whether a node not yet opened may have children: folder, list and recursive nodes make
    // theirs when displayed.
    bool may_open = false;
    if (node->Children() == 0) {
      const std::string& tag = node->Tag();
      const char kind = tag.size() > 5 ? tag[5] : ' ';
      if (kind == 'F' || kind == 'G' || kind == 'R') {
        const auto opened = opened_.find(node.get());
        may_open = opened == opened_.end() || opened->second.lock() != node;
      }
    }
    out += may_open ? "\",1]" : "\",0]";
    row_ends.push_back(out.size());
  });
}

std::string TreeRows::Splices(const std::string& rows, const std::vector<std::size_t>& ends) const {
  // The change as splices [position, rows removed, [rows inserted]], applied in order. Most
  // changes are a branch loaded under a node and a few rows restyled (the selection moving, a
  // node opening): the rows both have before and after are matched by node, so only those rows
  // and the new branch are sent. Anything else sends the changed stretch whole.
  const std::vector<std::size_t>& old_ends = row_ends_;
  const std::size_t n = old_ends.size();
  const std::size_t m = ends.size();
  auto old_row = [&](std::size_t i) { return RowAt(rows_, old_ends, i); };
  auto new_row = [&](std::size_t i) { return RowAt(rows, ends, i); };
  std::size_t prefix = 0;
  while (prefix < n && prefix < m && old_row(prefix) == new_row(prefix)) ++prefix;
  std::size_t suffix = 0;
  while (suffix < n - prefix && suffix < m - prefix &&
         old_row(n - 1 - suffix) == new_row(m - 1 - suffix)) {
    ++suffix;
  }
  const std::size_t old_count = n - prefix - suffix;
  const std::size_t new_count = m - prefix - suffix;
  std::string out = "[";
  bool first = true;
  auto splice = [&](std::size_t at, std::size_t removed, std::size_t from, std::size_t count) {
    out += first ? "[" : ",[";
    first = false;
    out += std::to_string(at);
    out += ',';
    out += std::to_string(removed);
    out += ",[";
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out += ',';
      out += new_row(from + i);
    }
    out += "]]";
  };
  // Where the nodes part ways: rows inserted (or removed) there, the rest matched one to one.
  std::size_t split = 0;
  const std::size_t common = std::min(old_count, new_count);
  while (split < common && RowNode(old_row(prefix + split)) == RowNode(new_row(prefix + split))) {
    ++split;
  }
  bool matched = true;
  for (std::size_t j = split; matched && j < common; ++j) {
    matched = RowNode(old_row(prefix + old_count - common + j)) ==
              RowNode(new_row(prefix + new_count - common + j));
  }
  if (!matched) {
    splice(prefix, old_count, prefix, new_count);
    return out + "]";
  }
  // Rows before the split, changed in place.
  for (std::size_t i = prefix; i < prefix + split; ++i) {
    if (old_row(i) != new_row(i)) splice(i, 1, i, 1);
  }
  // The branch that came or went at the split.
  const std::size_t at = prefix + split;
  if (new_count > old_count) {
    splice(at, 0, at, new_count - old_count);
  } else if (old_count > new_count) {
    splice(at, old_count - new_count, at, 0);
  }
  // Rows after it, changed in place, at their new positions.
  for (std::size_t j = split; j < common; ++j) {
    const std::size_t o = prefix + old_count - common + j;
    const std::size_t i = prefix + new_count - common + j;
    if (old_row(o) != new_row(i)) splice(i, 1, i, 1);
  }
  return out + "]";
}

}  // namespace nimbo::app::serve

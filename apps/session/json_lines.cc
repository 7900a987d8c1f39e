// The session's events as JSON objects and lines.
#include "session/json_lines.h"

#include <ostream>
#include <utility>

#include "nimbo/error.h"

namespace nimbo::app {

using json = nlohmann::ordered_json;

void EmitJson(std::ostream& out, const json& line) {
  // With an indent of -1 the dump is compact, so each event is exactly one line. Passing false
  // keeps non-ASCII text as UTF-8 rather than escaping it, and replace substitutes invalid bytes
  // instead of throwing.
  out << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
  // Flushing after each line lets a process reading the pipe see every event as soon as it is
  // raised.
  out.flush();
}

namespace {

// Walks the first child and then each Next() sibling, recursing once per tree level, so "children"
// keeps the sibling order. A leaf gets [].
json NodeJson(const Node& node) {
  json children = json::array();
  for (auto child = node.Child(); child; child = child->Next()) {
    children.push_back(NodeJson(*child));
  }
  // ordered_json writes the keys in the order listed here, not sorted.
  return {{"text", node.Text()},
          {"key", node.Key()},
          {"tag", node.Tag()},
          {"image", node.Image()},
          {"expanded", node.Expanded()},
          {"selected", node.Selected()},
          {"children", std::move(children)}};
}

}  // namespace

// A tree with no roots gives an empty array.
json TreeJson(const MemoryTreeView& tree) {
  json nodes = json::array();
  for (const auto& root : tree.Roots()) nodes.push_back(NodeJson(*root));
  return nodes;
}

void JsonEvents::Busy(bool busy) { Emit({{"event", "Busy"}, {"IsBusy", busy}}); }

void JsonEvents::OpenForm(const std::string& form, const std::string& id) {
  Emit({{"event", "OpenForm"}, {"nFrm", form}, {"nID", id}});
}

void JsonEvents::NimboMessage(const std::string& message) {
  Emit({{"event", "NimboMessage"}, {"sMessage", message}});
}

void JsonEvents::MailSent(const std::string& message) {
  // The success is printed under the same "NimboMessage" event name as other messages, so a reader
  // tells it apart only by its sMessage text.
  Emit({{"event", "NimboMessage"}, {"sMessage", message}});
}

void JsonEvents::LogIt(const std::string& type, const std::string& narration) {
  Emit({{"event", "LogIt"}, {"AType", type}, {"ANarration", narration}});
}

void JsonEvents::BlaBla(const std::string& text) { Emit({{"event", "BlaBla"}, {"sBlaBla", text}}); }

void JsonEvents::RunTimeError(int number, const std::string& description) {
  // Rebuilds the diagnostic through Error::Text() and prints it as a BlaBla line. AsRunTimeError
  // accepts only text that round-trips, so this line has the bytes the component raised.
  BlaBla(Error(number, description).Text());
}

void JsonEvents::Navigate(const std::string& url) { Emit({{"event", "Navigate"}, {"url", url}}); }

void JsonEvents::ProcessUrl(const std::string& url, bool handled) {
  // The event name is "ProcessURL", not the method's spelling.
  Emit({{"event", "ProcessURL"}, {"url", url}, {"result", handled}});
}

void JsonEvents::Tree(const MemoryTreeView& tree) {
  Emit({{"event", "Tree"}, {"nodes", TreeJson(tree)}});
}

void JsonLinesPrinter::SocketConnected() { Emit({{"event", "SocketConnected"}}); }

void JsonLinesPrinter::SocketClosed() { Emit({{"event", "SocketClosed"}}); }

void JsonLinesPrinter::Timeout(double seconds) {
  Emit({{"event", "Timeout"}, {"seconds", seconds}});
}

// The event is passed by value. Each subclass decides where it goes; this one writes it to out_.
void JsonLinesPrinter::Emit(json event) { EmitJson(out_, event); }

}  // namespace nimbo::app

// The session's events as JSON objects, one per event with its name and its arguments by name
// (`{"event":"LogIt","AType":"View","ANarration":"Data Browser\\Sales"}`), and the printer that
// writes each as one line: what the commands that print (render, mail, the desktop host's
// scripted runs) show on stdout.
#ifndef NIMBO_APPS_SESSION_JSON_LINES_H_
#define NIMBO_APPS_SESSION_JSON_LINES_H_

#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

#include "nimbo/memory_tree_view.h"
#include "session/session_events.h"

namespace nimbo::app {

// Writes one event as a JSON line and flushes (invalid UTF-8 in texts is replaced, never fatal).
void EmitJson(std::ostream& out, const nlohmann::ordered_json& line);

// The whole tree in display order, as the "Tree" line carries it.
nlohmann::ordered_json TreeJson(const MemoryTreeView& tree);

// Makes each event into its JSON object and hands it to Emit().
class JsonEvents : public SessionEvents {
 public:
  void Busy(bool busy) override;
  void OpenForm(const std::string& form, const std::string& id) override;
  void NimboMessage(const std::string& message) override;
  void MailSent(const std::string& message) override;
  void LogIt(const std::string& type, const std::string& narration) override;
  void BlaBla(const std::string& text) override;
  // Written as the diagnostic the component raised: "Error: N, description".
  void RunTimeError(int number, const std::string& description) override;
  void Navigate(const std::string& url) override;
  void ProcessUrl(const std::string& url, bool handled) override;
  void Tree(const MemoryTreeView& tree) override;

 protected:
  virtual void Emit(nlohmann::ordered_json event) = 0;
};

// Prints every event as one JSON line on `out`, which must outlive the printer.
class JsonLinesPrinter : public JsonEvents {
 public:
  explicit JsonLinesPrinter(std::ostream& out) : out_(out) {}

  // The mail command's own lines: the socket's connection and its end, and a conversation that
  // ran out of time.
  void SocketConnected();
  void SocketClosed();
  void Timeout(double seconds);

 protected:
  void Emit(nlohmann::ordered_json event) override;

 private:
  std::ostream& out_;
};

}  // namespace nimbo::app

#endif  // NIMBO_APPS_SESSION_JSON_LINES_H_

// The component side of the web host: one browsing session (the component on the in-process
// tree view and headless browser) and the design-time property page, driven from one thread
// that the host owns. HTTP handlers never touch the component: they hand work to that thread
// with Call() and wait for the answer, so every call into the component, and every event it
// raises, happens on the component thread, one at a time, in the order the work arrived.
#ifndef NIMBO_APPS_SERVE_WEB_HOST_H_
#define NIMBO_APPS_SERVE_WEB_HOST_H_

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "nimbo/error.h"
#include "nimbo/json_property_bag.h"
#include "nimbo/property_page.h"
#include "nimbo/tcp_socket.h"
#include "serve/definition_check.h"
#include "serve/event_log.h"
#include "serve/task_queue.h"
#include "serve/tree_rows.h"
#include "session/browser_session.h"
#include "session/design_instance.h"

namespace nimbo::app::serve {

using json = nlohmann::ordered_json;

// Everything `nimbo serve` is told on its command line.
struct ServeOptions {
  SessionOptions session;    // --db, --folder, --role, --talking, ...
  int port = 8080;           // 0 picks a free port
  bool can_mail = false;     // the user may mail pages
  std::string smtp;          // mail server, HOST[:PORT]
  std::string from;          // sender address
  std::string from_name;     // sender name
  std::string form;          // property file the design page saves; empty: not saved
  double mail_timeout = 60;  // seconds a mail conversation may last before the host ends it
  // What the entry form of a record link shows beyond its form number and record id, given the
  // database, nFrm and nID: members merged into the answer's "form" ({"title", "fields":
  // [[name, value], ...]} for a record the host can read), or an empty object. Called on the
  // component thread. Unset: the form shows only the numbers.
  std::function<json(const std::string& database, const std::string& form, const std::string& id)>
      form_record;
};

class WebHost {
 public:
  // Starts the component thread and sets the session up on it. Throws std::runtime_error
  // with a message for the user when an option is unusable.
  explicit WebHost(const ServeOptions& options);
  // Stops the component thread after the work already handed to it.
  ~WebHost();
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // Runs `work` on the component thread and returns its result (or rethrows its exception).
  template <typename Work>
  auto Call(Work&& work) -> std::invoke_result_t<Work> {
    using Result = std::invoke_result_t<Work>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Work>(work));
    auto result = task->get_future();
    queue_.Post([task] { (*task)(); });
    return result.get();
  }

  // --- Browsing. Each runs on the component thread and answers with the state afterwards, as
  // JSON text (see State()). ---
  std::string Refresh();
  // Selects the node with the 1-based index, which the client knew by `text`, and displays it.
  // Nothing: the tree has changed under the client (it should reload the state).
  std::optional<std::string> Display(int index, const std::string& text, std::int64_t since = -1);
  // Expands or collapses a node in the tree the user sees (the host's own business).
  std::optional<std::string> Expand(int index, const std::string& text, bool expanded,
                                    std::int64_t since = -1);
  // Passes a link's address to the component. Answers {"handled": bool} and, when the component
  // raised OpenForm, {"form": {"nFrm", "nID", "fields": [[name, value], ...]}}.
  json ProcessUrl(const std::string& url);
  // Saves or prints the shown page through the component. The host's "dialog" is the real
  // browser's: the answer carries {"action": {"kind": "save", "url"}} (download that address)
  // or {"action": {"kind": "print"}} (print the report pane) when the component asked for it.
  json Save();
  json Print();
  // Sets the recipient, subject and message and starts mailing the shown page through the
  // socket to --smtp; the outcome arrives later as a NimboMessage. Answers {"sending": bool}
  // (whether a conversation started), or {"error"} when the component raised an error.
  json Mail(const std::string& to, const std::string& subject, const std::string& message);

  // The tree, the shown page and the host's settings, as JSON text: {"tree": rows, "enabled",
  // "page", "talking", "canMail", "seq"}, each row [index, depth, text, image, expanded,
  // selected, children, colour] in display order. Written directly rather than through a JSON
  // document, because a tree of 100,000 nodes is sent after every change.
  std::string State(std::int64_t since = -1);

  // --- The design-time property page. ---
  // The page model (caption, controls at their twips positions) and the boxes' texts.
  json DesignPage();
  // Types the texts into the boxes and applies the page; on success saves the property file.
  // Answers the page as DesignPage() does plus "error" (a conversion error, "Error: N, text")
  // or "saved" (the file written).
  json ApplyDesign(const std::string& active_port, const std::string& da_mode);

  // --- Events, for the clients' notices and panels. ---
  // Every event raised after sequence number `after`, waiting up to `wait_ms` for one to come.
  // Answers {"seq": latest, "events": [{"seq": n, "event": ...}, ...]}.
  json EventsAfter(std::int64_t after, int wait_ms);
  // Wakes every waiting EventsAfter so that the HTTP server can stop.
  void StopWaiting();
  // Called on the component thread after each event is logged, so that a server waiting for
  // events without a thread learns of them; callable from any thread, replaces what was set.
  void SetEventListener(std::function<void()> listener);

  // The application folder, absolute, without a trailing separator.
  const std::string& folder() const { return folder_; }
  // The database: the file (the one SessionOptions::prepare_database made when none was named)
  // or the URI.
  const std::string& database() const { return database_; }

  // The host's own page for the report pane when the database has no browser definition: what
  // it lacks, every value escaped. Empty when nothing is missing.
  std::string DefinitionPage();
  // What the database holds of the browser definition, looked into once and again only when
  // the database has changed since (DefinitionCache); callable from any thread.
  DefinitionCheck Definition();

 private:
  class SessionListener;

  // Closes the socket and lets the session and the design instance go; on the component thread.
  void EndSession();
  // Adds an event to the log for the clients.
  void Log(json event);
  // The state; the tree as the change from version `since` when the caller has that one (or
  // the one before it), otherwise whole.
  std::string StateOnThread(std::int64_t since = -1);
  std::shared_ptr<Node> NodeAt(int index, const std::string& text) const;
  // Sets up the design-time instance and its page from the property file (web_host_design.cc).
  void StartDesign();
  json DesignOnThread() const;
  json PageCommand(void (Nimbo::*command)());
  void HostMessage(const std::string& text);
  // A diagnostic of the host's own (an error's detail) in the activity panel, with --talking.
  void HostDiagnostic(const std::string& text);
  // An error the component raised to the host: its "Error: N, description" as a message and its
  // detail as a diagnostic.
  void HostError(const Error& error);

  ServeOptions options_;
  // Shared with the HTTP side (each safe from any thread).
  EventLog events_;
  DefinitionCache definitions_;

  // Component-thread state.
  std::unique_ptr<SessionListener> listener_;
  std::unique_ptr<BrowserSession> session_;
  std::string folder_;
  std::string database_;
  TreeRows tree_rows_;
  std::string page_;  // the shown page's address in the host ("" for none)
  std::int64_t page_version_ = 0;
  std::optional<json> open_form_;  // OpenForm raised by the current ProcessUrl call
  std::optional<json> action_;     // what the browser is to do for the current page command
  std::shared_ptr<TcpSocket> socket_;
  DesignInstance design_;
  PropertyPage design_page_;

  // Last: the component thread starts once everything it uses exists, and ends first.
  TaskQueue queue_;
};

}  // namespace nimbo::app::serve

#endif  // NIMBO_APPS_SERVE_WEB_HOST_H_

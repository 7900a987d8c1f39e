// The web host's component thread: the browsing session, its events and the page commands.
#include "serve/web_host.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "nimbo/mail_wiring.h"
#include "session/json_lines.h"

namespace nimbo::app::serve {

namespace {

// Percent-encodes everything but unreserved characters, so a file name is one path segment.
std::string EncodeSegment(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

}  // namespace

// The session's events, typed, straight into the host: each is logged for the clients as its
// JSON object; a navigation also tells the host the page to show, and OpenForm the form the
// current ProcessUrl call answers with.
class WebHost::SessionListener : public JsonEvents {
 public:
  explicit SessionListener(WebHost& host) : host_(host) {}

  void Navigate(const std::string& url) override {
    const std::string prefix = host_.folder_ + "/";
    if (url.compare(0, prefix.size(), prefix) == 0) {
      host_.page_ = fmt::format("/app/{}?v={}", EncodeSegment(url.substr(prefix.size())),
                                ++host_.page_version_);
    } else {
      host_.page_.clear();  // "about:blank", or a place the host does not serve
    }
    JsonEvents::Navigate(url);
  }
  void OpenForm(const std::string& form, const std::string& id) override {
    host_.open_form_ = json{{"nFrm", form}, {"nID", id}};
    JsonEvents::OpenForm(form, id);
  }

 protected:
  void Emit(json event) override { host_.Log(std::move(event)); }

 private:
  WebHost& host_;
};

WebHost::WebHost(const ServeOptions& options) : options_(options) {
  try {
    Call([this] {
      listener_ = std::make_unique<SessionListener>(*this);
      session_ = std::make_unique<BrowserSession>(options_.session, *listener_);
      folder_ = session_->folder();
      database_ = session_->database();
      Nimbo& control = session_->control();
      // The real browser is the dialog: the component's save and print become instructions
      // for the page that asked.
      session_->browser().SetSavePathProvider([this](const std::filesystem::path& shown,
                                                     int) -> std::optional<std::filesystem::path> {
        action_ = json{{"kind", "save"},
                       {"url", "/app/" + EncodeSegment(shown.filename().string()) + "?download=1"}};
        return std::nullopt;
      });
      session_->browser().SetPrinter([this](const std::filesystem::path&, int) {
        action_ = json{{"kind", "print"}};
      });
      // The socket runs its I/O on a thread of its own and queues every notification onto this
      // thread's loop, so the component hears the mail server here, between the clients' calls.
      socket_ = std::make_shared<TcpSocket>(
          [this](std::function<void()> notification) { queue_.Post(std::move(notification)); });
      WireMailSocket(control, socket_, {.failed = [this](const Error& e) { HostError(e); }});
      control.CanMail(options_.can_mail);
      control.Server(options_.smtp);
      control.FromID(options_.from);
      control.FromName(options_.from_name);

      StartDesign();
    });
  } catch (...) {
    // What the failed set-up made goes on the thread it was made on.
    Call([this] { EndSession(); });
    queue_.Stop();
    throw;
  }
}

WebHost::~WebHost() {
  StopWaiting();
  // The session goes on the thread it lived on; then the thread ends.
  Call([this] { EndSession(); });
  queue_.Stop();
}

void WebHost::EndSession() {
  // An open conversation ends first; the component goes before the controls it was handed.
  if (socket_) socket_->Close();
  session_.reset();
  socket_.reset();
  design_.control.reset();
}

void WebHost::Log(json event) { events_.Add(std::move(event)); }

std::string WebHost::StateOnThread(std::int64_t since) {
  const std::int64_t seq = events_.last_seq();
  tree_rows_.Update(session_->tree());
  std::string out = "{";
  tree_rows_.AppendTree(since, out);
  fmt::format_to(std::back_inserter(out),
                 "\"treeVersion\":{},\"enabled\":{},\"talking\":{},\"canMail\":{},\"seq\":{},"
                 "\"page\":",
                 tree_rows_.version(), session_->tree().Enabled(), options_.session.talking,
                 options_.can_mail, seq);
  AppendJsonString(page_, out);
  out += '}';
  return out;
}

std::shared_ptr<Node> WebHost::NodeAt(int index, const std::string& text) const {
  auto& tree = session_->tree();
  if (index < 1 || index > tree.Count()) return nullptr;
  auto node = tree.Item(index);
  return node->Text() == text ? node : nullptr;
}

std::string WebHost::Refresh() {
  return Call([this] {
    session_->control().RefreshBrowser();
    // Without a definition the component shows nothing (or an earlier run's front page): the
    // report pane shows the host's page saying what is missing instead.
    if (!Definition().missing.empty()) {
      page_ = fmt::format("/host/definition?v={}", ++page_version_);
    }
    return StateOnThread();
  });
}

DefinitionCheck WebHost::Definition() { return definitions_.For(database_); }

std::string WebHost::DefinitionPage() { return serve::DefinitionPage(database_, Definition()); }

std::optional<std::string> WebHost::Display(int index, const std::string& text,
                                            std::int64_t since) {
  return Call([this, index, &text, since]() -> std::optional<std::string> {
    auto node = NodeAt(index, text);
    if (!node) return std::nullopt;
    node->Selected(true);
    tree_rows_.Opened(node, session_->tree().Count());
    session_->control().DisplayFor(node);
    return StateOnThread(since);
  });
}

std::optional<std::string> WebHost::Expand(int index, const std::string& text, bool expanded,
                                           std::int64_t since) {
  return Call([this, index, &text, expanded, since]() -> std::optional<std::string> {
    auto node = NodeAt(index, text);
    if (!node) return std::nullopt;
    node->Expanded(expanded);
    return StateOnThread(since);
  });
}

json WebHost::ProcessUrl(const std::string& url) {
  return Call([this, &url] {
    open_form_.reset();
    const bool handled = session_->control().ProcessURL(Variant(url));
    json answer = {{"handled", handled}};
    if (open_form_) {
      json form = *open_form_;
      if (options_.form_record) {
        form.update(options_.form_record(database_, form.value("nFrm", ""), form.value("nID", "")));
      }
      answer["form"] = std::move(form);
    }
    return answer;
  });
}

json WebHost::PageCommand(void (Nimbo::*command)()) {
  return Call([this, command] {
    action_.reset();
    (session_->control().*command)();
    json answer = json::object();
    if (action_) answer["action"] = *action_;
    return answer;
  });
}

json WebHost::Save() { return PageCommand(&Nimbo::SavePage); }

json WebHost::Print() { return PageCommand(&Nimbo::PrintPage); }

json WebHost::Mail(const std::string& to, const std::string& subject, const std::string& message) {
  return Call([this, &to, &subject, &message] {
    Nimbo& control = session_->control();
    const bool idle = socket_->state() == TcpSocket::State::kClosed;
    try {
      control.ToID(to);
      control.ToName(to);
      control.Subject(subject);
      control.Message(message);
      control.SendMail();
    } catch (const Error& e) {
      HostDiagnostic(e.detail());
      return json{{"error", e.Text()}};
    }
    // A refused mail (no permission, nothing shown) never opens the socket: the component's
    // own message says why, and the page shows no "sending" notice. A server that accepts and
    // then stays silent would hold the conversation open for ever: the socket ends it at the
    // deadline and the component hears the time-out (10060).
    const bool sending = socket_->state() != TcpSocket::State::kClosed;
    if (idle && sending) {
      socket_->SetDeadline(
          std::chrono::steady_clock::now() +
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
              std::chrono::duration<double>(std::max(options_.mail_timeout, 0.0))));
    }
    return json{{"sending", sending}};
  });
}

void WebHost::HostMessage(const std::string& text) {
  Log({{"event", "HostMessage"}, {"sMessage", text}});
}

void WebHost::HostDiagnostic(const std::string& text) {
  if (text.empty() || !options_.session.talking) return;
  Log({{"event", "HostDiagnostic"}, {"sMessage", text}});
}

void WebHost::HostError(const Error& error) {
  HostMessage(error.Text());
  HostDiagnostic(error.detail());
}

std::string WebHost::State(std::int64_t since) {
  return Call([this, since] { return StateOnThread(since); });
}

json WebHost::EventsAfter(std::int64_t after, int wait_ms) { return events_.After(after, wait_ms); }

void WebHost::StopWaiting() { events_.StopWaiting(); }

void WebHost::SetEventListener(std::function<void()> listener) {
  events_.SetListener(std::move(listener));
}

}  // namespace nimbo::app::serve

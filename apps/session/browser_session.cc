// The browsing session shared by the hosts: the nimbo program's commands, the web host and the
// desktop host.
#include "session/browser_session.h"

#include <cctype>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "nimbo/clock.h"
#include "nimbo/date.h"
#include "nimbo/error.h"
#include "nimbo/text.h"
#include "session/exit_status.h"

namespace nimbo::app {

// Design time while the session sets ActivePort, run time afterwards.
class BrowserSession::SwitchableContainer : public Container {
 public:
  // False from construction until Start has set ActivePort, so that one property is set at design
  // time.
  bool UserMode() const override { return user_mode; }
  void PropertyChanged(std::string_view) override {}
  // The in-process constructor sets no do_events, so there this does nothing.
  void DoEvents() override {
    if (do_events) do_events();
  }
  bool user_mode = false;
  std::function<void()> do_events;
};

bool IsPostgresUri(std::string_view text) {
  return StartsWithNoCase(text, "postgresql://") || StartsWithNoCase(text, "postgres://");
}

BrowserSession::BrowserSession(const SessionOptions& options, SessionEvents& events)
    : events_(events) {
  namespace fs = std::filesystem;
  // The in-process constructor fills host_ from its own tree and browser, so Start and model()
  // work the same for both constructors.
  tree_ = std::make_shared<MemoryTreeView>();
  browser_ = std::make_shared<HeadlessBrowser>();
  browser_->SetNavigateListener([this](const std::string& url) { events_.Navigate(url); });
  host_.tree = tree_;
  host_.browser = browser_;
  host_.model = [this]() -> const MemoryTreeView& { return *tree_; };
  host_.shown = [this] { return browser_->LocationURL(); };
  // Start runs before save and print are set up; if it throws, the session is never made.
  Start(options);

  save_ = !options.save_to.empty();
  // print_ is set by --print or by --print-to alone.
  print_ = options.print || !options.print_to.empty();
  if (save_) {
    // The provider ignores the suggested path and always answers the --save-to file.
    browser_->SetSavePathProvider([target = fs::path(options.save_to)](const fs::path&, int) {
      return std::optional<fs::path>(target);
    });
  }
  if (!options.print_to.empty()) {
    // The printer copies the rendered file over the target; a copy error becomes an Error with the
    // OS's message.
    browser_->SetPrinter([target = fs::path(options.print_to)](const fs::path& file, int) {
      std::error_code error;
      fs::copy_file(file, target, fs::copy_options::overwrite_existing, error);
      if (error) {
        throw Error::WithDetail(err::kPathFileAccess, "The printer cannot write " +
                                                          target.string() + ": " + error.message());
      }
    });
  }
}

BrowserSession::BrowserSession(const SessionOptions& options, SessionEvents& events,
                               HostControls host)
    : events_(events), host_(std::move(host)) {
  // do_events may be left unset; the other four are used by Start, model() and the page checks.
  if (!host_.tree || !host_.browser || !host_.model || !host_.shown) {
    throw std::invalid_argument("BrowserSession: the host's controls are incomplete");
  }
  // save_ and print_ stay false here, so RunPageCommands does nothing for a host that brings its
  // own controls.
  Start(options);
}

void BrowserSession::Start(const SessionOptions& options) {
  namespace fs = std::filesystem;
  // No --db: the host's prepare_database supplies both the database and the folder.
  if (options.db.empty()) {
    if (!options.prepare_database) throw std::runtime_error("no database named (--db)");
    PreparedDatabase prepared = options.prepare_database(options.folder);
    database_ = std::move(prepared.database);
    folder_ = std::move(prepared.folder);
  } else if (IsPostgresUri(options.db)) {
    // A server database has no folder of its own to hold the pages and the page images.
    if (options.folder.empty()) {
      throw std::runtime_error(
          "a PostgreSQL database needs --folder DIR, the folder for the pages and the page "
          "images (nimbo demo --db URI DIR writes them)");
    }
    database_ = options.db;
    folder_ = options.folder;
  } else {
    // A database file's folder defaults to the folder the file is in.
    database_ = options.db;
    if (!fs::is_regular_file(database_)) {
      throw std::runtime_error("no database file at " + database_);
    }
    folder_ =
        options.folder.empty() ? fs::absolute(database_).parent_path().string() : options.folder;
  }
  if (!fs::is_directory(folder_)) throw std::runtime_error("no folder at " + folder_);
  folder_ = fs::absolute(folder_).lexically_normal().string();
  // Drops a trailing separator except on the root: "/data/app/" becomes "/data/app", and "/" stays
  // as it is. Display and Refresh compare shown addresses against folder_ + "/...".
  if (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();

  container_ = std::make_shared<SwitchableContainer>();
  container_->do_events = host_.do_events;
  // Diagnostics are always counted; options.talking only decides whether ComponentEvents shows
  // them.
  component_events_ = std::make_shared<ComponentEvents>(events_, options.talking);
  control_ = std::make_unique<Nimbo>(container_, component_events_);

  control_->InitProperties();
  // The two numbers are 16-bit properties; a value the property refuses names its option.
  const auto set_number = [](const char* option, int value, const auto& set) {
    try {
      set(value);
    } catch (const Error& e) {
      throw std::runtime_error(std::string(option) + " " + std::to_string(value) +
                               ": Error: " + std::to_string(e.number()) + ", " + e.description());
    }
  };
  // A design-time setting, made before the run.
  set_number("--active-port", options.active_port,
             [this](int value) { control_->ActivePort(value); });
  // From here the container reports run time, so every later property is set as at run time.
  container_->user_mode = true;
  control_->ApplicationFolder(folder_);
  control_->ConnectionString(database_);
  set_number("--role", options.role, [this](int value) { control_->UserRole(value); });
  control_->Heading(options.heading);
  control_->DateFormat(options.date_format);
  control_->DisplayPath(options.display_path);
  control_->Talking(true);  // diagnostics are counted always, shown only when asked for
  if (options.command_timeout) control_->CommandTimeout(*options.command_timeout);
  if (options.recordset_memory_limit) {
    control_->RecordsetMemoryLimit(*options.recordset_memory_limit);
  }
  if (!options.now.empty()) {
    const auto now = ParseDate(options.now);
    if (!now) throw std::runtime_error("--now takes YYYY-MM-DDTHH:MM:SS, not " + options.now);
    control_->SetClock(FixedClock(*now));
  }
  // The controls are handed over only after every property has been set.
  control_->SetControls(host_.tree, host_.browser);
}

const MemoryTreeView& BrowserSession::model() const { return host_.model(); }

void BrowserSession::RunPageCommands() {
  if (save_) control_->SavePage();
  if (print_) control_->PrintPage();
}

BrowserSession::~BrowserSession() = default;

std::shared_ptr<Node> BrowserSession::ChildOfSelected(const std::string& text) const {
  // Nothing selected gives null. With several children of the same text, the first in sibling
  // order is chosen.
  const auto selected = model().SelectedOrNull();
  if (!selected) return nullptr;
  for (auto child = selected->Child(); child; child = child->Next()) {
    if (child->Text() == text) return child;
  }
  return nullptr;
}

void BrowserSession::Display(const std::shared_ptr<Node>& node) {
  control_->DisplayFor(node);
  // A display ends with its page shown, or (refused, or a failure) with the blank page.
  if (host_.shown() != folder_ + "/oDatNav.htm") ++pageless_displays_;
}

bool BrowserSession::Select(const std::string& text) {
  const auto child = ChildOfSelected(text);
  if (!child) return false;
  child->Selected(true);
  Display(child);
  return true;
}

void BrowserSession::Refresh() {
  control_->RefreshBrowser();
  // Here the page to expect is the front page, fp.htm.
  if (host_.shown() != folder_ + "/fp.htm") ++pageless_displays_;
}

bool BrowserSession::ProcessUrl(const std::string& url) {
  const bool result = control_->ProcessURL(url);
  // The event carries the component's answer, so it is told only after the component has processed
  // the address.
  events_.ProcessUrl(url, result);
  return result;
}

void BrowserSession::PrintTree() { events_.Tree(model()); }

int BrowserSession::failures() const { return component_events_->failures(); }

int BrowserSession::WalkStatus() const {
  // A failure outranks a display without a page, so both together give kExitFailure.
  if (failures() > 0) return kExitFailure;
  if (pageless_displays_ > 0) return kExitShowedNoPage;
  return kExitOk;
}

bool BrowserSession::RefreshAndWalk(const WalkOptions& walk, const std::string& command) {
  Refresh();
  for (const std::string& text : walk.selections) {
    // Each selection is looked for among the children of the node the previous one selected. The
    // first miss ends the walk before the address, the page commands and the tree dump.
    if (!Select(text)) {
      std::cerr << "nimbo " << command << ": the selected node has no child \"" << text << "\"\n";
      return false;
    }
  }
  if (walk.has_url) ProcessUrl(walk.url);
  RunPageCommands();
  if (walk.tree) PrintTree();
  return true;
}

}  // namespace nimbo::app

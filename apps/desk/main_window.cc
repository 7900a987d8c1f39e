// The main window of nimbo-desk.
#include "desk/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "demo/demo_hooks.h"
#include "desk/mail_dialog.h"
#include "desk/property_dialog.h"
#include "nimbo/error.h"
#include "session/json_lines.h"

namespace nimbo::app::desk {
namespace {

// The dock keeps the newest entries; a long session must not grow it without end.
constexpr int kMaxLogEntries = 5000;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The session's events, printed as JSON lines and then shown in the window. Every handler
// returns at once: nothing here waits for the user.
class MainWindow::WindowEvents : public JsonLinesPrinter {
 public:
  // Each handler below first lets JsonLinesPrinter print the event, then updates the window;
  // window_ is a QPointer, so once the window's QObject part is destroyed the handlers only print.
  WindowEvents(std::ostream& out, MainWindow* window) : JsonLinesPrinter(out), window_(window) {}
  void Busy(bool busy) override {
    JsonLinesPrinter::Busy(busy);
    if (window_) window_->ShowBusy(busy);
  }
  void OpenForm(const std::string& form, const std::string& id) override {
    JsonLinesPrinter::OpenForm(form, id);
    if (window_) window_->ShowOpenForm(form, id);
  }
  void NimboMessage(const std::string& message) override {
    JsonLinesPrinter::NimboMessage(message);
    if (window_) window_->ShowMessage(message);
  }
  void MailSent(const std::string& message) override {
    JsonLinesPrinter::MailSent(message);
    if (window_) window_->ShowMailSent(message);
  }
  void LogIt(const std::string& type, const std::string& narration) override {
    JsonLinesPrinter::LogIt(type, narration);
    if (window_) window_->AddLog(QStringLiteral("%1: %2").arg(Q(type), Q(narration)));
  }
  void BlaBla(const std::string& text) override {
    JsonLinesPrinter::BlaBla(text);
    if (window_) window_->AddLog(QStringLiteral("Diagnostic: %1").arg(Q(text)));
  }
  void RunTimeError(int number, const std::string& description) override {
    // Printed, and shown, as the diagnostic the component raised.
    BlaBla(Error(number, description).Text());
  }

 private:
  QPointer<MainWindow> window_;
};

// Order matters: the adapters wrap the widgets BuildWidgets made, the session needs the adapters
// through host, and link handling, mail wiring and tree clicks all call into the session.
MainWindow::MainWindow(const DeskOptions& options, std::ostream& out)
    : options_(options), events_(std::make_unique<WindowEvents>(out, this)) {
  setWindowTitle(QStringLiteral("Nimbo Data Browser"));
  BuildWidgets();

  tree_ = std::make_shared<nimbo::qt::TreeView>(tree_widget_);
  browser_ = std::make_shared<nimbo::qt::WebBrowser>(view_);
  socket_ = std::make_shared<nimbo::qt::Socket>();
  QObject::connect(browser_.get(), &nimbo::qt::WebBrowser::navigated, this,
                   [this](const QString& url) { events_->Navigate(url.toStdString()); });

  HostControls host;
  host.tree = tree_;
  host.browser = browser_;
  // These are lambdas, so the session reads the tree's current model and the view's current
  // address each time instead of values taken now.
  host.model = [this]() -> const MemoryTreeView& { return tree_->model(); };
  host.shown = [this] { return browser_->LocationURL(); };
  // Lets the component run Qt's event loop while it makes a page; this is how a tree click can
  // arrive in the middle of a display, the case OnNodeActivated and RunDisplay handle.
  host.do_events = [] { QCoreApplication::processEvents(); };
  // Without --db the window runs on the demo, as the nimbo program does.
  if (!options_.session.prepare_database) options_.session.prepare_database = PrepareDemoDatabase;
  session_ = std::make_unique<BrowserSession>(options_.session, *events_, std::move(host));

  // A link the user follows goes to link processing first; a record link opens its form and
  // the view stays on the report.
  browser_->SetUrlHandler([this](const std::string& url) {
    // Counted before processing, so a caller can tell that a navigation reached link processing by
    // watching links_processed() rise, as the scripted ProcessUrl step does.
    ++links_processed_;
    return session_->ProcessUrl(url);
  });
  // With a save target given, the provider ignores both of its arguments and returns that one path
  // for every save.
  if (!options_.session.save_to.empty()) {
    const QString target = Q(options_.session.save_to);
    browser_->SetSavePathProvider(
        [target](const QString&, bool) { return std::optional<QString>(target); });
  }
  if (!options_.session.print_to.empty()) browser_->SetPdfPrinter(Q(options_.session.print_to));

  nimbo::qt::WireMailSocket(session_->control(), socket_);
  QObject::connect(tree_.get(), &nimbo::qt::TreeView::nodeActivated, this,
                   [this](const std::shared_ptr<Node>& node) { OnNodeActivated(node); });

  LoadDesignInstance();
  BuildActions();
  resize(options_.width, options_.height);
}

MainWindow::~MainWindow() {
  // The wait cursor is an application-wide override; a window closed while busy would otherwise
  // leave it on.
  if (wait_cursor_) QApplication::restoreOverrideCursor();
  // The component goes before the controls it was handed; an open conversation ends first.
  if (socket_) socket_->Close();
  // Reset in the body, while the child widgets that the tree and view adapters wrap are still
  // alive; the QWidget base destructor deletes them only later.
  session_.reset();
}

void MainWindow::BuildWidgets() {
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  tree_widget_ = new QTreeWidget(splitter);
  tree_widget_->setMinimumWidth(180);

  auto* right = new QWidget(splitter);
  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(0, 0, 0, 0);
  right_layout->setSpacing(0);
  notice_bar_ = new QFrame(right);
  notice_bar_->setStyleSheet(
      QStringLiteral("QFrame { background: #fff3cd; border-bottom: 1px solid #d6c28a; }"));
  auto* notice_layout = new QHBoxLayout(notice_bar_);
  notice_layout->setContentsMargins(8, 4, 4, 4);
  notice_text_ = new QLabel(notice_bar_);
  notice_text_->setWordWrap(true);
  notice_text_->setTextFormat(Qt::PlainText);  // a message is text, never markup
  auto* dismiss = new QToolButton(notice_bar_);
  dismiss->setText(QStringLiteral("\u00d7"));
  dismiss->setAutoRaise(true);
  QObject::connect(dismiss, &QToolButton::clicked, notice_bar_, &QWidget::hide);
  notice_layout->addWidget(notice_text_, 1);
  notice_layout->addWidget(dismiss);
  notice_bar_->hide();
  view_ = new QWebEngineView(right);
  right_layout->addWidget(notice_bar_);
  right_layout->addWidget(view_, 1);

  splitter->addWidget(tree_widget_);
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({260, 940});
  setCentralWidget(splitter);

  busy_label_ = new QLabel(QStringLiteral("Ready"), this);
  message_label_ = new QLabel(this);
  message_label_->setTextFormat(Qt::PlainText);
  statusBar()->addWidget(message_label_, 1);
  statusBar()->addPermanentWidget(busy_label_);

  auto* dock = new QDockWidget(
      options_.session.talking ? QStringLiteral("Audit and diagnostics") : QStringLiteral("Audit"),
      this);
  dock->setObjectName(QStringLiteral("audit"));
  log_ = new QListWidget(dock);
  dock->setWidget(log_);
  addDockWidget(Qt::BottomDockWidgetArea, dock);
  dock->setMaximumHeight(160);
}

void MainWindow::BuildActions() {
  QToolBar* bar = addToolBar(QStringLiteral("Page"));
  bar->setObjectName(QStringLiteral("page"));
  bar->setMovable(false);
  QObject::connect(bar->addAction(QStringLiteral("Refresh")), &QAction::triggered, this,
                   [this] { Refresh(); });
  QObject::connect(bar->addAction(QStringLiteral("Save")), &QAction::triggered, this,
                   [this] { SavePage(); });
  QObject::connect(bar->addAction(QStringLiteral("Print")), &QAction::triggered, this,
                   [this] { PrintPage(); });
  QObject::connect(bar->addAction(QStringLiteral("Mail\u2026")), &QAction::triggered, this,
                   [this] { OpenMailDialog(); });
  QObject::connect(bar->addAction(QStringLiteral("Properties\u2026")), &QAction::triggered, this,
                   [this] { OpenPropertyDialog(); });
}

void MainWindow::LoadDesignInstance() { design_ = app::LoadDesignInstance(options_.form); }

// A refresh asked for during a display is dropped, not queued: RunDisplay returns at once, and
// only node clicks wait in pending_.
void MainWindow::Refresh() {
  RunDisplay([this] { session_->Refresh(); });
}

// Outside a display the click is displayed at once through RunDisplay; inside one, the branch
// below parks the node and puts the selection back.
void MainWindow::OnNodeActivated(const std::shared_ptr<Node>& node) {
  if (!displaying_) {
    RunDisplay([this, node] { Display(node); });
    return;
  }
  // Runs when the running display ends; replaces an earlier waiting click. Meanwhile the
  // selection stays on the node being displayed (a refresh displays the root).
  pending_ = node;
  try {
    std::shared_ptr<Node> shown = displayed_;
    // During a refresh displayed_ is null, so the selection goes to the root: the tree's item 1 is
    // taken and Parent() is followed until it is empty.
    if (!shown && tree_->Count() > 0) {
      shown = tree_->Item(1);
      while (shown->Parent()) shown = shown->Parent();
    }
    // Selected through the tree view, so that the widget shows it too (and stays quiet).
    if (shown) shown->Selected(true);
  } catch (const Error&) {
    // The node went with a refresh; the refresh selects its own.
  }
}

// displayed_ holds the node only while the session displays it; OnNodeActivated reads it to put
// the selection back.
void MainWindow::Display(const std::shared_ptr<Node>& node) {
  displayed_ = node;
  session_->Display(node);
  displayed_.reset();
}

// Example: B is displaying, then A and C are clicked; pending_ holds only C. After B ends, C is
// selected and displayed, and a click during C starts one more round of the loop.
void MainWindow::RunDisplay(const std::function<void()>& work) {
  if (displaying_) return;
  displaying_ = true;
  // Clears displaying_ on every way out, including an exception from work or Display, so a failed
  // display does not lock out later ones.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{displaying_};
  work();
  // displaying_ stays true through the loop, so clicks made while a waiting node is displayed land
  // in pending_ and are picked up by the next round.
  while (pending_) {
    const auto node = std::move(pending_);
    pending_.reset();
    try {
      node->Selected(true);
    } catch (const Error&) {
      continue;  // a node a refresh removed meanwhile
    }
    Display(node);
  }
}

void MainWindow::SavePage() {
  if (displaying_) return;  // the button comes back when the page is there
  RunDisplay([this] { session_->control().SavePage(); });
}

void MainWindow::PrintPage() {
  if (displaying_) return;
  RunDisplay([this] { session_->control().PrintPage(); });
}

// Sets the component's mail properties from the options and arguments, then starts the
// conversation without waiting; mail_sent_ is cleared first so mail_sent() speaks of this mail
// only.
bool MainWindow::StartMail(const std::string& to_name, const std::string& to,
                           const std::string& subject, const std::string& message) {
  Nimbo& control = session_->control();
  mail_sent_ = false;
  try {
    control.CanMail(options_.can_mail);
    control.Server(options_.smtp);
    control.FromID(options_.from);
    control.FromName(options_.from_name);
    control.ToName(to_name);
    control.ToID(to);
    control.Subject(subject);
    control.Message(message);
    // Rounded up to whole seconds: a mail_timeout of 2.3 gives 3 seconds, while 60 stays 60.
    const auto timeout = std::chrono::seconds(static_cast<long>(std::ceil(options_.mail_timeout)));
    nimbo::qt::StartMail(control, *socket_, timeout);
  } catch (const Error& e) {
    std::cerr << "nimbo-desk: " << e.Text() << "\n";
    if (!e.detail().empty()) std::cerr << "nimbo-desk: " << e.detail() << "\n";
    ShowMessage(e.Text());
    return false;
  }
  return true;
}

bool MainWindow::mailing() const { return socket_->state() != nimbo::qt::Socket::State::kClosed; }

void MainWindow::ShowBusy(bool busy) {
  busy_label_->setText(busy ? QStringLiteral("Busy\u2026") : QStringLiteral("Ready"));
  // wait_cursor_ keeps Qt's stacked override cursor balanced: repeated Busy(true) calls set it
  // once, and Busy(false) restores only a cursor this window set.
  if (busy && !wait_cursor_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    wait_cursor_ = true;
  } else if (!busy && wait_cursor_) {
    QApplication::restoreOverrideCursor();
    wait_cursor_ = false;
  }
}

void MainWindow::ShowMailSent(const std::string& message) {
  mail_sent_ = true;
  ShowMessage(message);
}

void MainWindow::ShowMessage(const std::string& message) {
  notice_text_->setText(Q(message));
  notice_bar_->show();
  message_label_->setText(Q(message));
}

void MainWindow::ShowOpenForm(const std::string& form, const std::string& id) {
  // One form at a time: a later record link replaces the shown form. The dialog is shown, not
  // run: the component resumes as soon as this returns.
  if (form_dialog_) form_dialog_->close();
  auto* dialog = new QDialog(this);
  // WA_DeleteOnClose makes close() delete the dialog, and form_dialog_ is a QPointer that reads
  // null once the dialog is gone, so the check above never reaches a deleted dialog.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(false);
  dialog->setWindowTitle(QStringLiteral("Form %1").arg(Q(form)));
  auto* layout = new QFormLayout(dialog);
  auto* form_label = new QLabel(Q(form), dialog);
  form_label->setTextFormat(Qt::PlainText);
  form_label->setObjectName(QStringLiteral("form"));
  auto* id_label = new QLabel(Q(id), dialog);
  id_label->setTextFormat(Qt::PlainText);
  id_label->setObjectName(QStringLiteral("record"));
  layout->addRow(QStringLiteral("Form number:"), form_label);
  layout->addRow(QStringLiteral("Record id:"), id_label);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  layout->addRow(buttons);
  form_dialog_ = dialog;
  dialog->show();
}

// Trims from the oldest end: with 5000 entries, adding one gives 5001, and item 0 is taken and
// deleted; takeItem hands the item back without deleting it, hence the delete.
void MainWindow::AddLog(const QString& line) {
  auto* item = new QListWidgetItem(line);
  log_->addItem(item);
  while (log_->count() > kMaxLogEntries) delete log_->takeItem(0);
  log_->scrollToItem(item);
}

// A cancelled dialog sends nothing; StartMail's result is not checked here because StartMail
// already reports a failure itself.
void MainWindow::OpenMailDialog() {
  MailDialog dialog(options_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  StartMail(dialog.ToName(), dialog.ToAddress(), dialog.Subject(), dialog.Message());
}

void MainWindow::OpenPropertyDialog() {
  PropertyDialog dialog(*design_.control, design_.bag, options_.form, this);
  dialog.exec();
}

}  // namespace nimbo::app::desk

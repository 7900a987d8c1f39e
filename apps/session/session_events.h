// What a browsing session tells its host, as typed calls: the component's six events (its
// messages and diagnostics sorted by what they are) and the session's own lines (the browser's
// navigations, a processed address, the tree dump). A host implements SessionEvents; the
// session calls it on the thread the component runs on, one call at a time.
#ifndef NIMBO_APPS_SESSION_SESSION_EVENTS_H_
#define NIMBO_APPS_SESSION_SESSION_EVENTS_H_

#include <memory>
#include <string>

#include "nimbo/events.h"
#include "nimbo/memory_tree_view.h"

namespace nimbo::app {

// Every call does nothing unless overridden; texts are the component's, as it raised them.
class SessionEvents {
 public:
  virtual ~SessionEvents() = default;

  // --- The component's events. ---
  // Declared for hosts that supply records themselves; the component raises it for none.
  virtual void ProvideRecordset(const std::string& /*sql*/,
                                std::shared_ptr<Recordset>& /*records*/) {}
  virtual void Busy(bool /*busy*/) {}
  // The user followed a record link: form `form` on record `id` (texts; Null is empty).
  virtual void OpenForm(const std::string& /*form*/, const std::string& /*id*/) {}
  // A message for the user telling of a failure or a refusal (a connection or read error, a
  // page command that failed, a mail refused or not delivered).
  virtual void NimboMessage(const std::string& /*message*/) {}
  // The one message that tells of a success: the mail server accepted the mail.
  virtual void MailSent(const std::string& /*message*/) {}
  virtual void LogIt(const std::string& /*type*/, const std::string& /*narration*/) {}
  // A diagnostic, only when the session shows them.
  virtual void BlaBla(const std::string& /*text*/) {}
  // An operation stopped on a run-time error, raised as the diagnostic "Error: N, description";
  // only when the session shows diagnostics.
  virtual void RunTimeError(int /*number*/, const std::string& /*description*/) {}

  // --- The session's own lines. ---
  // The in-process browser was told to show `url`.
  virtual void Navigate(const std::string& /*url*/) {}
  // An address was passed to link processing, which answered `handled`.
  virtual void ProcessUrl(const std::string& /*url*/, bool /*handled*/) {}
  // The whole tree, when asked for.
  virtual void Tree(const MemoryTreeView& /*tree*/) {}
};

// Which events tell of a failure: a message other than the mail's success, and a run-time
// error, whether or not diagnostics are shown. Every other event counts for nothing.
class FailureCounter : public SessionEvents {
 public:
  void NimboMessage(const std::string&) override { ++failures_; }
  void RunTimeError(int, const std::string&) override { ++failures_; }
  int failures() const { return failures_; }

 private:
  int failures_ = 0;
};

// The component's events as typed calls to a host: Variants become texts, the mail's success
// and the run-time errors are told apart from other messages and diagnostics, and every call is
// counted before the host hears it. Diagnostics reach the host only when they are shown; they
// are counted either way, so a failure the component reports only as a diagnostic (a page that
// cannot be written) still counts.
class ComponentEvents : public Events {
 public:
  // `host` must outlive this object.
  ComponentEvents(SessionEvents& host, bool show_diagnostics)
      : host_(host), show_diagnostics_(show_diagnostics) {}

  void ProvideRecordset(const std::string& sSQL, std::shared_ptr<Recordset>& sRS) override;
  void Busy(bool IsBusy) override;
  void OpenForm(const Variant& nFrm, const Variant& nID) override;
  void NimboMessage(const std::string& sMessage) override;
  void LogIt(const std::string& AType, const std::string& ANarration) override;
  void BlaBla(const std::string& sBlaBla) override;

  // How many failures the component has reported so far.
  int failures() const { return counter_.failures(); }

 private:
  SessionEvents& host_;
  bool show_diagnostics_;
  FailureCounter counter_;
};

// The message the component raises when the mail server accepted a mail.
inline constexpr char kMailSentMessage[] = "Message Sent Successfully.";

}  // namespace nimbo::app

#endif  // NIMBO_APPS_SESSION_SESSION_EVENTS_H_

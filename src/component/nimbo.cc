// The component object, every member in one place: its creation, its properties with the
// design-time rule for ActivePort and DAMode, and each operation handed to the subsystem that
// does the work.
#include "nimbo/nimbo.h"

#include <cstdint>
#include <utility>

#include "control/control_state.h"
#include "control/persistence.h"
#include "mail/report_mail.h"
#include "mail/smtp_conversation.h"
#include "navigation/link_processing.h"
#include "navigation/refresh.h"
#include "nimbo/error.h"
#include "nimbo/version.h"
#include "output/page_commands.h"

namespace nimbo {
namespace {

// Drops every event: the sink for hosts that pass none.
class NoEvents : public Events {};

// Setting or reading a design-time-only property is refused while the host runs.
void RequireDesignTime(const ControlState& s, int refusal) {
  if (s.container->UserMode()) throw Error(refusal);
}

// A limit: a 32-bit integer that is not negative (5 otherwise).
std::int32_t NonNegativeLong(const Variant& value) {
  const std::int32_t converted = value.ToLong();
  if (converted < 0) throw Error(err::kInvalidCall);
  return converted;
}

}  // namespace

#define NIMBO_STRINGIFY_(x) #x
#define NIMBO_STRINGIFY(x) NIMBO_STRINGIFY_(x)

std::string_view Version() {
  return NIMBO_STRINGIFY(NIMBO_VERSION_MAJOR) "." NIMBO_STRINGIFY(
      NIMBO_VERSION_MINOR) "." NIMBO_STRINGIFY(NIMBO_VERSION_PATCH);
}

Nimbo::Nimbo(std::shared_ptr<Container> container, std::shared_ptr<Events> events)
    : state_(std::make_unique<ControlState>()) {
  if (!container) throw Error(err::kObjectNotSet);
  state_->container = std::move(container);
  state_->events = events ? std::move(events) : std::make_shared<NoEvents>();
  state_->clock = SystemClock();
}

Nimbo::~Nimbo() = default;

void Nimbo::InitProperties() { InitPersistedProperties(*state_); }
void Nimbo::ReadProperties(PropertyBag& bag) { ReadPersistedProperties(*state_, bag); }
void Nimbo::WriteProperties(PropertyBag& bag) const { WritePersistedProperties(*state_, bag); }

void Nimbo::ActivePort(const Variant& value) {
  const std::int16_t converted = value.ToInteger();
  RequireDesignTime(*state_, err::kSetAtRunTime);
  state_->ActivePort = converted;
  state_->container->PropertyChanged("ActivePort");
}

std::int16_t Nimbo::ActivePort() const {
  RequireDesignTime(*state_, err::kGetAtRunTime);
  return state_->ActivePort;
}

void Nimbo::DAMode(const Variant& value) {
  const std::int16_t converted = value.ToInteger();
  RequireDesignTime(*state_, err::kSetAtRunTime);
  state_->DAMode = converted;
  state_->container->PropertyChanged("DAMode");
}

std::int16_t Nimbo::DAMode() const {
  RequireDesignTime(*state_, err::kGetAtRunTime);
  return state_->DAMode;
}

void Nimbo::ApplicationFolder(const Variant& value) {
  state_->ApplicationFolder = value;
  state_->container->PropertyChanged("ApplicationFolder");
}

void Nimbo::ConnectionString(const Variant& value) {
  state_->ConnectionString = value;
  state_->container->PropertyChanged("ConnectionString");
}

void Nimbo::CanMail(bool value) { state_->mail.CanMail = value; }
void Nimbo::DateFormat(const std::string& value) { state_->DateFormat = value; }
void Nimbo::DisplayPath(bool value) { state_->DisplayPath = value; }
void Nimbo::Talking(bool value) { state_->Talking = value; }

// Each text property converts before it stores, so a failed conversion changes nothing.
void Nimbo::Heading(const Variant& value) { state_->Heading = value.ToText(); }
void Nimbo::FromName(const Variant& value) { state_->mail.FromName = value.ToText(); }
void Nimbo::FromID(const Variant& value) { state_->mail.FromID = value.ToText(); }
void Nimbo::Message(const Variant& value) { state_->mail.Message = value.ToText(); }
void Nimbo::ReplyToName(const Variant& value) { state_->mail.ReplyToName = value.ToText(); }
void Nimbo::ReplyToID(const Variant& value) { state_->mail.ReplyToID = value.ToText(); }
void Nimbo::Server(const Variant& value) { state_->mail.Server = value.ToText(); }
void Nimbo::Subject(const Variant& value) { state_->mail.Subject = value.ToText(); }
void Nimbo::ToName(const Variant& value) { state_->mail.ToName = value.ToText(); }
void Nimbo::ToID(const Variant& value) { state_->mail.ToID = value.ToText(); }
void Nimbo::UserRole(const Variant& value) { state_->UserRole = value.ToInteger(); }

void Nimbo::CommandTimeout(const Variant& seconds) {
  state_->CommandTimeout = NonNegativeLong(seconds);
}
void Nimbo::RecordsetMemoryLimit(const Variant& megabytes) {
  state_->RecordsetMemoryLimit = NonNegativeLong(megabytes);
}

void Nimbo::SetControls(std::shared_ptr<TreeView> mTV, std::shared_ptr<WebBrowser> mBM) {
  // Both references are taken before the tree is touched, so a bad tree view still leaves the
  // new pair in place, as a host that inspects the state afterwards expects.
  state_->mTV = std::move(mTV);
  state_->mBM = std::move(mBM);
  if (!state_->mTV) throw Error(err::kObjectNotSet);
  state_->mTV->LabelEdit(1);  // manual: a click on a label must not start renaming the node
}

void Nimbo::SetWinSock(std::shared_ptr<Socket> ws) { state_->mail.ws = std::move(ws); }

void Nimbo::RefreshBrowser() { RefreshTree(*state_); }
void Nimbo::DisplayFor(const std::shared_ptr<Node>& Node) { DisplayNode(*state_, Node); }
bool Nimbo::ProcessURL(const Variant& URL) { return ProcessRecordLink(*state_, URL); }

void Nimbo::SavePage() { RunPageCommand(*state_, PageCommand::kSaveAs); }
void Nimbo::PrintPage() { RunPageCommand(*state_, PageCommand::kPrint); }

void Nimbo::SendMail() { StartReportMail(*state_); }
void Nimbo::ProcessWSData(std::int32_t /*bytesTotal*/) { ProcessMailReply(*state_); }
void Nimbo::HandleWSError(std::int16_t Number, const std::string& Description) {
  ReportMailSocketError(*state_, Number, Description);
}

void Nimbo::SetClock(std::shared_ptr<Clock> clock) {
  if (!clock) throw Error(err::kObjectNotSet);
  state_->clock = std::move(clock);
}

}  // namespace nimbo

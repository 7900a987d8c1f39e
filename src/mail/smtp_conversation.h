// The SMTP conversation that sends a report mail, driven by the host socket's notifications.
#ifndef NIMBO_SRC_MAIL_SMTP_CONVERSATION_H_
#define NIMBO_SRC_MAIL_SMTP_CONVERSATION_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "control/control_state.h"

namespace nimbo {

// The longest reply the conversation holds: SMTP replies are a few hundred bytes, so a longer
// one is a server that is not speaking SMTP (or one that talks without end).
inline constexpr std::size_t kMaxMailReplyBytes = 64 * 1024;

// The socket error the user sees when the server closes the connection mid-conversation.
inline constexpr std::int16_t kConnectionClosedNumber = 10053;
inline constexpr std::string_view kConnectionClosedText = "Connection closed by the mail server";

// Data arrived on the socket: reads it, and answers each complete reply with the conversation's
// next command.
void ProcessMailReply(ControlState& s);

// The socket failed: tells the user.
void ReportMailSocketError(const ControlState& s, std::int16_t number,
                           const std::string& description);

// The mail server closed the connection while the conversation was still open (the component
// had not closed the socket itself): judges a reply the close cut short, and otherwise tells the
// user the connection was lost. Either way the user hears how the mail ended.
void MailConnectionLost(ControlState& s);

}  // namespace nimbo

#endif  // NIMBO_SRC_MAIL_SMTP_CONVERSATION_H_

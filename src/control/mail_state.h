// What one component instance holds for mailing the shown report: the mail properties, the
// host's socket and the SMTP conversation's progress. Only the mail functions read it; the
// component's setters write the properties.
#ifndef NIMBO_SRC_CONTROL_MAIL_STATE_H_
#define NIMBO_SRC_CONTROL_MAIL_STATE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "nimbo/socket.h"

namespace nimbo {

struct MailState {
  // Whether the user may mail the report.
  bool CanMail = false;
  // The mail server, "host" or "host:port".
  std::string Server;
  std::string FromName;
  std::string FromID;
  std::string ToName;
  std::string ToID;
  std::string ReplyToName;
  std::string ReplyToID;
  std::string Subject;
  std::string Message;
  // The host's socket.
  std::shared_ptr<Socket> ws;
  // Step of the SMTP conversation.
  std::int16_t MailStep = 0;
  // Mail text assembled for sending; emptied once sent.
  std::string MailData;
  // The server's reply received so far, kept until its last line is complete.
  std::string mail_reply;
};

}  // namespace nimbo

#endif  // NIMBO_SRC_CONTROL_MAIL_STATE_H_

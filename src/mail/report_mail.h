// Mailing the shown report: the permission check, the attachments and the connection to the
// mail server that starts the SMTP conversation.
#ifndef NIMBO_SRC_MAIL_REPORT_MAIL_H_
#define NIMBO_SRC_MAIL_REPORT_MAIL_H_

#include "control/control_state.h"

namespace nimbo {

// Raises nimbo::Error when the socket cannot connect; ends with LogIt "E-Mail" either way.
void StartReportMail(ControlState& s);

}  // namespace nimbo

#endif  // NIMBO_SRC_MAIL_REPORT_MAIL_H_

// Exit statuses of the programs (nimbo, nimbo-desk), which a browsing session's walk comes to.
#ifndef NIMBO_APPS_SESSION_EXIT_STATUS_H_
#define NIMBO_APPS_SESSION_EXIT_STATUS_H_

namespace nimbo::app {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;       // the component reported a failure
inline constexpr int kExitUsage = 2;         // the command line or a selection was wrong
inline constexpr int kExitShowedNoPage = 3;  // render: a display showed no page, nothing failed

}  // namespace nimbo::app

#endif  // NIMBO_APPS_SESSION_EXIT_STATUS_H_

// The web host's log of events for its clients' notices and panels: the newest events, each
// numbered and stamped with the time it came, and long polls that wait for the next. Added to
// on the component thread, read from the HTTP side; every member is safe to call from any thread.
#ifndef NIMBO_APPS_SERVE_EVENT_LOG_H_
#define NIMBO_APPS_SERVE_EVENT_LOG_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include <nlohmann/json.hpp>

namespace nimbo::app::serve {

class EventLog {
 public:
  // How many events the log keeps for clients that catch up.
  static constexpr std::size_t kMaxEvents = 500;

  // Logs an event ({"event": name, its arguments...}), adding "seq" and "time" (milliseconds
  // since the epoch); wakes the waiting readers, then calls the listener.
  void Add(nlohmann::ordered_json event);
  // Every event after sequence number `after`, waiting up to `wait_ms` for one to come.
  // Answers {"seq": latest, "events": [...]}.
  nlohmann::ordered_json After(std::int64_t after, int wait_ms);
  // The number of the latest event (0 before the first).
  std::int64_t last_seq();
  // Wakes every waiting reader, now and from now on.
  void StopWaiting();
  // Called after each event is logged, on the thread that logged it; replaces what was set.
  void SetListener(std::function<void()> listener);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<nlohmann::ordered_json> events_;
  std::int64_t last_seq_ = 0;
  bool stopping_ = false;
  std::function<void()> listener_;
};

}  // namespace nimbo::app::serve

#endif  // NIMBO_APPS_SERVE_EVENT_LOG_H_

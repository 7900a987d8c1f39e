// The web host's log of events.
#include "serve/event_log.h"

#include <chrono>
#include <utility>

namespace nimbo::app::serve {

using json = nlohmann::ordered_json;

// Stamps "seq" and "time" and appends under one lock, so the deque stays in sequence order; past
// kMaxEvents the oldest event is dropped. The listener is copied under the lock but called after
// it is released, because a listener that reads the log again would otherwise block on this same
// non-recursive mutex.
void EventLog::Add(json event) {
  std::function<void()> listener;
  {
    std::lock_guard lock(mutex_);
    event["seq"] = ++last_seq_;
    event["time"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    events_.push_back(std::move(event));
    if (events_.size() > kMaxEvents) events_.pop_front();
    listener = listener_;
  }
  changed_.notify_all();
  if (listener) listener();
}

json EventLog::After(std::int64_t after, int wait_ms) {
  std::unique_lock lock(mutex_);
  // Returns as soon as a newer event exists or StopWaiting ran; with wait_ms 0 it returns at once.
  changed_.wait_for(lock, std::chrono::milliseconds(wait_ms),
                    [&] { return stopping_ || last_seq_ > after; });
  json list = json::array();
  // Events already dropped from the deque are simply absent: with 600 logged and after = 10, only
  // seqs 101 to 600 come back.
  for (const json& event : events_) {
    if (event.value("seq", std::int64_t{0}) > after) list.push_back(event);
  }
  return {{"seq", last_seq_}, {"events", std::move(list)}};
}

std::int64_t EventLog::last_seq() {
  std::lock_guard lock(mutex_);
  return last_seq_;
}

void EventLog::StopWaiting() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

void EventLog::SetListener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

}  // namespace nimbo::app::serve

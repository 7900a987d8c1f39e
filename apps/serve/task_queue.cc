// The web host's component thread.
#include "serve/task_queue.h"

#include <chrono>
#include <utility>

namespace nimbo::app::serve {

TaskQueue::TaskQueue() : thread_([this] { Run(); }) {}

TaskQueue::~TaskQueue() { Stop(); }

void TaskQueue::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  posted_.notify_one();
}

void TaskQueue::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  posted_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void TaskQueue::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // The wait is bounded so that the loop looks at its state again even if a wake-up is lost.
    posted_.wait_for(lock, std::chrono::seconds(1),
                     [this] { return stopping_ || !tasks_.empty(); });
    if (tasks_.empty()) {
      if (stopping_) return;
      continue;
    }
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    // The task goes before the lock is taken again: what it holds may post on destruction.
    task = nullptr;
    lock.lock();
  }
}

}  // namespace nimbo::app::serve

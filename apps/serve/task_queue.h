// One thread that runs the tasks handed to it, one at a time, in the order they came: the web
// host's component thread. Any thread may post; the tasks run on the queue's thread only.
#ifndef NIMBO_APPS_SERVE_TASK_QUEUE_H_
#define NIMBO_APPS_SERVE_TASK_QUEUE_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace nimbo::app::serve {

class TaskQueue {
 public:
  // Starts the thread.
  TaskQueue();
  // Runs the tasks already posted, then ends the thread (Stop()).
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // Queues `task` to run on the thread. After Stop() a task is dropped unrun (a notification
  // that arrives while the host shuts down has nobody left to hear it).
  void Post(std::function<void()> task);
  // Lets the tasks already posted run, then ends the thread; callable once from any thread
  // but the queue's own, later calls do nothing.
  void Stop();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest exists
};

}  // namespace nimbo::app::serve

#endif  // NIMBO_APPS_SERVE_TASK_QUEUE_H_

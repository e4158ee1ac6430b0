// The GUI thread's task queue where there are no windows (the command line, tests):
// workers post tasks, the thread that owns the queue runs them.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class GuiTaskQueue {
 public:
  // Any thread.
  void Post(std::function<void()> task);
  // The owning thread: runs the tasks queued so far, in order; returns how many ran.
  int RunPending();
  // The owning thread: runs tasks as they come until `done` holds or `timeout` passes;
  // returns `done()`.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

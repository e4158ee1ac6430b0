#include "engine/status_service.h"

#include <chrono>

#include "engine/message_pump.h"

StatusService::~StatusService() {
  {
    std::unique_lock<std::mutex> lock = LockServingSentMessages();
    CancelPending(lock);
  }
  waiter_.Join();
}

std::unique_lock<std::mutex> StatusService::LockServingSentMessages() {
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  while (!lock.owns_lock()) {
    ServeSentMessagesBriefly();
    lock.try_lock();
  }
  return lock;
}

void StatusService::CancelPending(std::unique_lock<std::mutex>&) {
  ++generation_;
  cancelled_.notify_all();
}

void StatusService::Show(int delayMs, const Text& text, const Text& revertText) {
  uint64_t generation;
  {
    std::unique_lock<std::mutex> lock = LockServingSentMessages();
    CancelPending(lock);
    generation = generation_;
    label_.SetStatusText(text);
  }
  // The cancelled waiter will not write any more; it only has to notice and end.
  waiter_.Join();
  if (delayMs == -1) return;
  // The waiter waits on the service's own signal rather than with DelayWithMessages: it has
  // no windows, and the wait must end at once when the revert is cancelled.
  waiter_ = StartBackgroundCall(
      [this, generation](int32_t delay, const Text& revert, const Text&, const Text&, const Text&) {
        WaitAndRevert(generation, delay, revert);
      },
      delayMs, revertText);
}

void StatusService::SetDirectly(const Text& text) {
  std::unique_lock<std::mutex> lock = LockServingSentMessages();
  label_.SetStatusText(text);
}

void StatusService::WaitAndRevert(uint64_t generation, int delayMs, const Text& revertText) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs);
  const bool stillCurrent = !cancelled_.wait_until(lock, deadline, [&] { return generation_ != generation; });
  if (stillCurrent) label_.SetStatusText(revertText);
}

// A window's status label with a delayed revert: ShowStatus for the main window,
// ShowCustomStatus for the custom modification window.
//
// Show sets the label at once and, with a delay, starts a background waiter that puts the
// revert text back later. Each window has at most one pending revert: the next Show
// cancels it, and a cancelled waiter never writes, so texts never arrive out of order.
//
// The waiter writes the label while holding the service's lock, and the window's thread
// takes that lock before it writes. A label that belongs to a window of the main thread is
// written from the waiter by a message sent to that thread; so the window's thread, while
// it waits for the lock, keeps serving such sent messages (ServeSentMessagesBriefly) and
// the two cannot block each other.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/background_call.h"
#include "support/text.h"

class StatusLabel {
 public:
  virtual ~StatusLabel() = default;
  // Sets the label's text. Called from the window's thread and from the revert waiter.
  virtual void SetStatusText(const Text& text) = 0;
};

class StatusService {
 public:
  explicit StatusService(StatusLabel& label) : label_(label) {}
  ~StatusService();  // cancels the pending revert and waits for its waiter to end
  StatusService(const StatusService&) = delete;
  StatusService& operator=(const StatusService&) = delete;

  // delayMs -1: no revert. Otherwise revertText goes back into the label after delayMs.
  void Show(int delayMs, const Text& text, const Text& revertText = {});
  // Sets the label without touching the pending revert.
  void SetDirectly(const Text& text);

 private:
  std::unique_lock<std::mutex> LockServingSentMessages();
  void CancelPending(std::unique_lock<std::mutex>& lock);
  void WaitAndRevert(uint64_t generation, int delayMs, const Text& revertText);

  StatusLabel& label_;
  std::mutex mutex_;
  std::condition_variable cancelled_;
  uint64_t generation_ = 0;  // bumped by every Show; a waiter writes only if it is current
  BackgroundCall waiter_;
};

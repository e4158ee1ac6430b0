// StartBackgroundCall: runs a routine on a new thread with an integer and up to four texts.
// The thread gets its own copies of every argument and the caller does not wait.
#pragma once
#include <cstdint>
#include <functional>
#include <thread>

#include "support/text.h"

using BackgroundRoutine =
    std::function<void(int32_t number, const Text& text1, const Text& text2, const Text& text3,
                       const Text& text4)>;

// The running call's thread. Dropping the object lets the thread run on by itself; Join
// waits for it. A thread cannot be killed from outside: a routine that must be stoppable
// checks a flag of its own.
class BackgroundCall {
 public:
  BackgroundCall() = default;
  explicit BackgroundCall(std::thread thread) : thread_(std::move(thread)) {}
  BackgroundCall(BackgroundCall&&) = default;
  BackgroundCall& operator=(BackgroundCall&& other);
  ~BackgroundCall();

  bool Running() const { return thread_.joinable(); }
  void Join();
  std::thread::id Id() const { return thread_.get_id(); }

 private:
  std::thread thread_;
};

BackgroundCall StartBackgroundCall(BackgroundRoutine routine, int32_t number, Text text1 = {},
                                   Text text2 = {}, Text text3 = {}, Text text4 = {});

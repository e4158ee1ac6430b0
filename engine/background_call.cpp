#include "engine/background_call.h"

BackgroundCall& BackgroundCall::operator=(BackgroundCall&& other) {
  if (this != &other) {
    if (thread_.joinable()) thread_.detach();
    thread_ = std::move(other.thread_);
  }
  return *this;
}

BackgroundCall::~BackgroundCall() {
  if (thread_.joinable()) thread_.detach();
}

void BackgroundCall::Join() {
  if (thread_.joinable()) thread_.join();
}

BackgroundCall StartBackgroundCall(BackgroundRoutine routine, int32_t number, Text text1,
                                   Text text2, Text text3, Text text4) {
  // Everything is moved into the thread: the caller's texts may change or go away at once.
  return BackgroundCall(std::thread(
      [routine = std::move(routine), number, t1 = std::move(text1), t2 = std::move(text2),
       t3 = std::move(text3), t4 = std::move(text4)] { routine(number, t1, t2, t3, t4); }));
}

/*
 * Tests a status service that puts a text on a label at once and, after a delay in milliseconds,
 * replaces it with a revert text, where a newer Show or the service's destruction cancels the
 * revert still pending. The tests watch an in-memory view's current text and its full history of
 * texts. Also covered are a background call that takes its own copies of its arguments and a delay
 * that lasts at least its length.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "engine/background_call.h"
#include "engine/delay.h"
#include "engine/in_memory_view.h"
#include "engine/status_service.h"

namespace {

using namespace std::chrono_literals;

// Polls the condition every 2 ms and returns false once the limit has passed, so a revert that
// never comes fails the check instead of hanging the test.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(StatusService, TheRevertTextComesBackAfterTheDelay) {
  InMemoryModificationView label;
  StatusService status(label);
  status.Show(50, "busy", "idle");
  EXPECT_EQ(label.StatusText(), "busy");
  EXPECT_TRUE(WaitFor([&] { return label.StatusText() == "idle"; }));
  EXPECT_EQ(label.StatusHistory(), (std::vector<Text>{"busy", "idle"}));
}

TEST(StatusService, ANewerStatusCancelsThePendingRevert) {
  InMemoryModificationView label;
  StatusService status(label);
  status.Show(100, "first", "revert of first");
  // A delay of -1 with no revert text shows "second" with nothing to follow; 300 ms is well past
  // the 100 ms delay, so an uncancelled revert would appear in the history.
  status.Show(-1, "second");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(label.StatusHistory(), (std::vector<Text>{"first", "second"}));
}

TEST(StatusService, RevertsNeverArriveAfterANewerStatus) {
  InMemoryModificationView label;
  StatusService status(label);
  for (int i = 0; i < 200; ++i) {
    // Delays of 0, 1 and 2 ms make pending reverts race the next Show calls.
    status.Show(i % 3, "text" + std::to_string(i), "revert" + std::to_string(i));
  }
  status.Show(-1, "last");
  std::this_thread::sleep_for(50ms);
  const std::vector<Text> history = label.StatusHistory();
  EXPECT_EQ(history.back(), "last");
  // every revert follows its own text directly
  for (size_t i = 1; i < history.size(); ++i) {
    // Matches texts starting with "revert"; substr(6) takes the number after it, so "revert17"
    // must come directly after "text17".
    if (history[i].rfind("revert", 0) == 0) {
      EXPECT_EQ(history[i - 1], "text" + history[i].substr(6));
    }
  }
}

TEST(StatusService, ClosingTheWindowCancelsThePendingRevert) {
  InMemoryModificationView label;
  {
    StatusService status(label);
    // The service is destroyed when the scope ends, long before its 50 ms delay runs out.
    status.Show(50, "shown", "never");
  }
  std::this_thread::sleep_for(120ms);
  EXPECT_EQ(label.StatusText(), "shown");
}

TEST(BackgroundCall, TheThreadGetsItsOwnCopiesAndTheCallerDoesNotWait) {
  std::promise<void> go;
  std::shared_future<void> goSignal = go.get_future().share();
  std::promise<std::vector<Text>> seen;
  Text a = "one", b = "two";
  BackgroundCall call = StartBackgroundCall(
      [&, goSignal](int32_t n, const Text& t1, const Text& t2, const Text& t3, const Text& t4) {
        // The thread waits until the caller has changed a and b, so "one" and "two" in the result
        // prove that copies were taken at the start; the two texts not passed arrive empty.
        goSignal.wait();
        seen.set_value({std::to_string(n), t1, t2, t3, t4});
      },
      42, a, b);
  a = "changed";  // the caller carries on at once
  b.clear();
  go.set_value();
  call.Join();
  EXPECT_EQ(seen.get_future().get(), (std::vector<Text>{"42", "one", "two", "", ""}));
}

TEST(DelayWithMessages, ReturnsAfterTheDelay) {
  const auto start = std::chrono::steady_clock::now();
  DelayWithMessages(60);
  // Only a lower bound is checked, since a delay may last longer than asked.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
}

}  // namespace

// When the kept favourites are applied again: at once when one is turned on, every
// interval while any is on (关闭 = 0: never by the clock), and after the client reloads
// every 2 s until a pass has written every kept favourite, for at most 120 s. The window
// asks Due() on a short timer and runs a pass when nothing else is being applied; a pass
// put off that way stays due.
#pragma once
#include <chrono>
#include <optional>

class KeptSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  static constexpr std::chrono::seconds kRetryEvery{2};
  static constexpr std::chrono::seconds kRetryFor{120};

  // Seconds between passes; 0 for none by the clock. The next pass comes an interval from now.
  void SetInterval(int seconds, TimePoint now);
  int Interval() const { return interval_; }
  // A pass is wanted at once (a favourite was turned on).
  void PassNow(TimePoint now);
  // The client's memory was rebuilt (刷新, 清理白屏, 崩溃修复, a new client process).
  void ClientReloaded(TimePoint now);
  bool Due(TimePoint now) const;
  // A pass begins. A pass asked for while it runs (a favourite turned on, a reload: the
  // pass handles window messages between its writes) is not the running one: it stays due
  // and comes right after it, and a reload meanwhile keeps the retries going whatever the
  // running pass wrote into the old game.
  void PassStarted();
  // A pass ran; `everyKeptWritten`: each kept favourite wrote at least one place.
  void PassDone(TimePoint now, bool everyKeptWritten);
  bool Retrying() const { return retryUntil_.has_value(); }

 private:
  int interval_ = 10;
  std::optional<TimePoint> regular_;     // the next pass by the interval
  std::optional<TimePoint> soon_;        // a pass asked for, or the next retry
  std::optional<TimePoint> retryUntil_;  // after a reload: retries end here
  bool running_ = false;                 // between PassStarted and PassDone
  bool askedWhileRunning_ = false;
  bool reloadedWhileRunning_ = false;
};

/*
 * Tracks when the next pass is due from two deadlines: regular_ by the interval, and soon_ for a
 * request or retry. retryUntil_ bounds the retries after a reload. Requests made between
 * PassStarted and PassDone set flags that PassDone turns into an immediate next pass.
 */
#include "app/kept_schedule.h"

void KeptSchedule::SetInterval(int seconds, TimePoint now) {
  interval_ = seconds;
  if (seconds > 0) {
    regular_ = now + std::chrono::seconds(seconds);
  } else {
    regular_.reset();
  }
}

void KeptSchedule::PassNow(TimePoint now) {
  soon_ = now;
  if (running_) askedWhileRunning_ = true;
}

void KeptSchedule::ClientReloaded(TimePoint now) {
  retryUntil_ = now + kRetryFor;
  soon_ = now;
  if (running_) askedWhileRunning_ = reloadedWhileRunning_ = true;
}

void KeptSchedule::PassStarted() {
  running_ = true;
  askedWhileRunning_ = reloadedWhileRunning_ = false;
}

bool KeptSchedule::Due(TimePoint now) const {
  return (soon_ && now >= *soon_) || (regular_ && now >= *regular_);
}

void KeptSchedule::PassDone(TimePoint now, bool everyKeptWritten) {
  const bool askedMeanwhile = askedWhileRunning_;
  const bool reloadedMeanwhile = reloadedWhileRunning_;
  running_ = askedWhileRunning_ = reloadedWhileRunning_ = false;
  soon_.reset();
  if (retryUntil_) {
    // Retries stop once a pass wrote every kept favourite with no reload during it, or at the
    // deadline; otherwise the next retry comes 2 s later.
    if ((everyKeptWritten && !reloadedMeanwhile) || now >= *retryUntil_) {
      retryUntil_.reset();
    } else {
      soon_ = now + kRetryEvery;
    }
  }
  // A request made during the pass overrides any retry time, so the next pass is due at once.
  if (askedMeanwhile) soon_ = now;
  if (interval_ > 0) {
    regular_ = now + std::chrono::seconds(interval_);
  } else {
    regular_.reset();
  }
}

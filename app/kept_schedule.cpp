#include "app/kept_schedule.h"

void KeptSchedule::SetInterval(int seconds, TimePoint now) {
  interval_ = seconds;
  if (seconds > 0) {
    regular_ = now + std::chrono::seconds(seconds);
  } else {
    regular_.reset();
  }
}

void KeptSchedule::PassNow(TimePoint now) { soon_ = now; }

void KeptSchedule::ClientReloaded(TimePoint now) {
  retryUntil_ = now + kRetryFor;
  soon_ = now;
}

bool KeptSchedule::Due(TimePoint now) const {
  return (soon_ && now >= *soon_) || (regular_ && now >= *regular_);
}

void KeptSchedule::PassDone(TimePoint now, bool everyKeptWritten) {
  soon_.reset();
  if (retryUntil_) {
    if (everyKeptWritten || now >= *retryUntil_) {
      retryUntil_.reset();
    } else {
      soon_ = now + kRetryEvery;
    }
  }
  if (interval_ > 0) {
    regular_ = now + std::chrono::seconds(interval_);
  } else {
    regular_.reset();
  }
}

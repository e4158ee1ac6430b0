#include "engine/read_ahead.h"

#include <chrono>

namespace {

// How long a side spins before it sleeps on the condition.
constexpr auto kSpin = std::chrono::microseconds(200);

// Returns when `done` holds or the spin is over, whichever comes first.
template <typename Done>
void SpinUntil(Done done) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (int i = 0; !done(); ++i) {
    if ((i & 63) == 63 && std::chrono::steady_clock::now() > until) return;
  }
}

}  // namespace

ReadAhead::~ReadAhead() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    quit_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void ReadAhead::Start(uint64_t address, void* buffer, size_t size) {
  Finish();
  {
    std::lock_guard<std::mutex> hold(lock_);
    address_ = address;
    buffer_ = buffer;
    size_ = size;
    requested_ = true;
    running_ = true;
    outstanding_ = true;
  }
  // The thread is made by the first read ahead: a pass over small regions needs none.
  if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
  changed_.notify_all();
}

bool ReadAhead::Finish() {
  if (!outstanding_) return false;
  SpinUntil([this] { return !running_.load(std::memory_order_acquire); });
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return !running_; });
  outstanding_ = false;
  return succeeded_;
}

void ReadAhead::Work() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    if (!requested_ && !quit_) {
      hold.unlock();
      SpinUntil([this] { return requested_.load(std::memory_order_acquire) || quit_.load(std::memory_order_acquire); });
      hold.lock();
    }
    changed_.wait(hold, [this] { return requested_ || quit_; });
    if (quit_) return;
    requested_ = false;
    const uint64_t address = address_;
    void* const buffer = buffer_;
    const size_t size = size_;
    hold.unlock();
    const bool read = source_.Read(address, buffer, size);
    hold.lock();
    succeeded_ = read;
    running_ = false;
    changed_.notify_all();
  }
}

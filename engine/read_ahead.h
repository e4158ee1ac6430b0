// Reads the next chunk of another process's memory on a thread of its own while the caller
// searches the chunk before it, so a pass over memory takes about as long as the longer of
// the two instead of their sum.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "engine/process_access.h"

class ReadAhead {
 public:
  explicit ReadAhead(RegionSource& source) : source_(source) {}
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts reading `size` bytes at `address` into `buffer`, which must stay untouched until
  // Finish. One read at a time.
  void Start(uint64_t address, void* buffer, size_t size);
  // Waits for the read started last; its result (false when nothing was started).
  bool Finish();

 private:
  void Work();

  RegionSource& source_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::thread worker_;
  uint64_t address_ = 0;
  void* buffer_ = nullptr;
  size_t size_ = 0;
  // Set under the lock; read without it while a side spins briefly before it sleeps: a
  // chunk's read or search takes about as long as waking a sleeping thread.
  std::atomic<bool> requested_{false};  // a read waits for the worker
  std::atomic<bool> running_{false};    // started and not yet done by the worker
  bool outstanding_ = false;  // started and not yet collected by Finish (the caller's own)
  bool succeeded_ = false;
  std::atomic<bool> quit_{false};
};

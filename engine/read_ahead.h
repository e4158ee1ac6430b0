// Reads the next chunk of another process's memory on a thread of its own while the caller
// searches the chunk before it, so a pass over memory takes about as long as the longer of
// the two instead of their sum.
#pragma once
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
  bool requested_ = false;  // a read waits for the worker
  bool running_ = false;    // started and not yet done by the worker
  bool outstanding_ = false;  // started and not yet collected by Finish
  bool succeeded_ = false;
  bool quit_ = false;
};

// Reads the next chunk of a region on a helper thread while the scan searches the current
// one, so that a scan costs little more than reading the memory. One read at a time.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "engine/process_access.h"

class ChunkReader {
 public:
  explicit ChunkReader(RegionSource& source) : source_(source) {}
  ~ChunkReader();
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;

  // Starts reading `size` bytes at `address` into `into`; the buffer must stay untouched
  // until Finish returns.
  void Start(uint64_t address, uint8_t* into, size_t size);
  // Waits for the read started last; whether it succeeded.
  bool Finish();

 private:
  void Run();

  RegionSource& source_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool requested_ = false;
  bool finished_ = false;
  bool succeeded_ = false;
  bool stopping_ = false;
  uint64_t address_ = 0;
  uint8_t* into_ = nullptr;
  size_t size_ = 0;
  std::thread thread_;
};

/*
 * Runs each read on one helper thread, which the first Start creates. Start posts the request and
 * wakes the thread. Run copies the request and reads it. Finish waits for finished_. The
 * destructor sets stopping_ and joins the thread.
 */
#include "engine/chunk_reader.h"

ChunkReader::~ChunkReader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ChunkReader::Start(uint64_t address, uint8_t* into, size_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    address_ = address;
    into_ = into;
    size_ = size;
    requested_ = true;
    // Reset here so that Finish waits for this read and not for the flag left by an earlier one.
    finished_ = false;
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  changed_.notify_all();
}

bool ChunkReader::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return finished_; });
  return succeeded_;
}

void ChunkReader::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return requested_ || stopping_; });
    if (stopping_) return;
    requested_ = false;
    const uint64_t address = address_;
    uint8_t* into = into_;
    const size_t size = size_;
    // The mutex is free during the read, so a caller of Finish or of the destructor is not blocked
    // on it while the source works.
    lock.unlock();
    const bool ok = source_.Read(address, into, size);
    lock.lock();
    succeeded_ = ok;
    finished_ = true;
    changed_.notify_all();
  }
}

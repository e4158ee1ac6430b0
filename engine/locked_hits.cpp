/*
 * Holds the bytes locked at addresses in one process and client generation, and writes them back
 * where the memory no longer holds them.
 */
#include "engine/locked_hits.h"

#include <utility>

#include "engine/client_generation.h"
#include "engine/process_memory.h"

void LockedHits::Lock(const ProcessIdentity& process, uint64_t generation, uint64_t address, std::string bytes) {
  // A lock from another process or generation drops all earlier locks. An empty byte string only
  // does that reset.
  if (!(process == process_) || generation != generation_) {
    locked_.clear();
    process_ = process;
    generation_ = generation;
  }
  if (bytes.empty()) return;
  locked_[address] = std::move(bytes);
}

void LockedHits::Unlock(uint64_t address) { locked_.erase(address); }

void LockedHits::Clear() { locked_.clear(); }

size_t LockedHits::RewriteIn(ProcessAccess& process) {
  if (locked_.empty()) return 0;
  // A restarted client or a reloaded game holds other things at these addresses now.
  if (process_.id == 0 || !(process.Identity() == process_) || ClientGeneration() != generation_) {
    Clear();
    return 0;
  }
  size_t written = 0;
  std::string now;
  for (const auto& [address, bytes] : locked_) {
    now.resize(bytes.size());
    // Only places that read back different, or cannot be read, are written and counted.
    if (process.Read(address, now.data(), now.size()) && now == bytes) continue;
    WriteAtEach(process, std::vector<uint64_t>{address}, bytes);
    ++written;
  }
  return written;
}

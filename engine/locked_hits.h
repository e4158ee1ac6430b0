// Values the player locked at hits of a narrowing search: written again every second by the
// window wherever the game has changed them, in the process and client generation they
// were locked in only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "engine/process_access.h"

class LockedHits {
 public:
  // Locks `bytes` at `address` in `process` during `generation`. Locking in another process
  // or generation than the set's forgets the earlier locks first.
  void Lock(const ProcessIdentity& process, uint64_t generation, uint64_t address, std::string bytes);
  void Unlock(uint64_t address);
  bool IsLocked(uint64_t address) const { return locked_.count(address) != 0; }
  size_t Count() const { return locked_.size(); }
  void Clear();

  // Writes each locked value again where the memory holds something else; the number of
  // places written. When `process` is not the set's process or a new client generation has
  // begun, writes nothing and clears the set.
  size_t RewriteIn(ProcessAccess& process);

 private:
  ProcessIdentity process_;
  uint64_t generation_ = 0;
  std::map<uint64_t, std::string> locked_;
};

// The client process this program started, kept from CreateProcess on: the handle and the
// identity (id and creation time) read through it. While the handle is held the id cannot
// go to another process, so the window search, the channel's owner check and the kill reach
// this process only, never another one that carries the client's name.
#pragma once
#include <windows.h>

#include <cstdint>

#include "engine/process_access.h"
#include "support/win32_handles.h"

class StartedClient {
 public:
  StartedClient() = default;
  // Takes over a process handle (with at least terminate, synchronize and query rights);
  // null gives the empty client, as a failed start does.
  explicit StartedClient(HANDLE process);
  StartedClient(StartedClient&&) noexcept = default;
  StartedClient& operator=(StartedClient&&) noexcept = default;

  // A handle of the caller's own that stays valid while the caller keeps it: the same
  // process, the same identity. The empty client when there is none or it cannot be had.
  StartedClient Duplicate() const;

  explicit operator bool() const { return static_cast<bool>(process_); }
  HANDLE Handle() const { return process_.get(); }
  const ProcessIdentity& Identity() const { return identity_; }
  uint32_t Id() const { return identity_.id; }
  bool Running() const;
  // Ends the process with exit code 0 when it still runs; true when the termination call
  // succeeded.
  bool Kill();

 private:
  UniqueHandle process_;
  ProcessIdentity identity_;
};

// The Windows backend. The region filter is the scan's: private memory whose protection is
// none of PAGE_EXECUTE, PAGE_NOACCESS and PAGE_EXECUTE_WRITECOPY. Reserved memory and guard
// pages are left out as well without reading them: on Windows their read fails anyway, but
// under Wine it succeeds and returns zeros, which would give phantom matches and writes
// that fail.
#include <windows.h>

#include <cstdint>

#include "engine/process_access.h"
#include "support/win32_handles.h"

namespace {

constexpr DWORD kAllAccess = 0x1F0FFF;

bool Searchable(const MEMORY_BASIC_INFORMATION& info) {
  if (info.Type != MEM_PRIVATE || info.State != MEM_COMMIT) return false;
  if (info.Protect & PAGE_GUARD) return false;
  const DWORD protect = info.Protect & 0xFF;
  return protect != 0 && protect != PAGE_EXECUTE && protect != PAGE_NOACCESS &&
         protect != PAGE_EXECUTE_WRITECOPY;
}

class WindowsProcessAccess final : public ProcessAccess {
 public:
  explicit WindowsProcessAccess(uint32_t processId)
      : process_(OpenProcess(kAllAccess, FALSE, processId)) {
    if (!process_.get()) return;
    // An ended process stays openable while anyone holds a handle to it; it is no process
    // to write to, and addresses recorded in it must not count as restored.
    if (WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) {
      process_.reset();
      return;
    }
    // The handle keeps this very process, so its creation time cannot belong to a later one
    // that got the same id.
    FILETIME created{}, exited{}, kernel{}, user{};
    const uint64_t start = GetProcessTimes(process_.get(), &created, &exited, &kernel, &user)
                               ? (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime
                               : 0;
    identity_ = ProcessIdentity{processId, start};
  }

  ProcessIdentity Identity() const override { return identity_; }

  bool QueryRegion(uint64_t address, MemoryRegion& region) override {
    // Past the top of this build's address space the addition has wrapped: the scan ends.
    if (!process_.get() || address > UINTPTR_MAX) return false;
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQueryEx(process_.get(), Pointer(address), &info, sizeof info) == 0) return false;
    region.base = reinterpret_cast<uintptr_t>(info.BaseAddress);
    region.size = info.RegionSize;
    region.searchable = Searchable(info);
    return true;
  }

  bool Read(uint64_t address, void* buffer, size_t size) override {
    SIZE_T got = 0;
    return process_.get() && address <= UINTPTR_MAX &&
           ReadProcessMemory(process_.get(), Pointer(address), buffer, size, &got) && got == size;
  }

  bool Write(uint64_t address, const void* data, size_t size) override {
    return process_.get() && address <= UINTPTR_MAX &&
           WriteProcessMemory(process_.get(), const_cast<void*>(Pointer(address)), data, size,
                              nullptr);
  }

 private:
  static const void* Pointer(uint64_t address) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(address));
  }

  UniqueHandle process_;
  ProcessIdentity identity_;
};

}  // namespace

std::unique_ptr<ProcessAccess> OpenProcessAccess(uint32_t processId) {
  return std::make_unique<WindowsProcessAccess>(processId);
}

uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

uint32_t MaxProcessId() { return UINT32_MAX; }

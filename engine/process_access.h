// Access to another process's memory: the region source a scan walks, plus writes.
//
// Two backends implement it: process_access_win32.cpp (VirtualQueryEx, ReadProcessMemory,
// WriteProcessMemory) and process_access_linux.cpp (/proc/PID/maps, process_vm_readv,
// writes through /proc/PID/mem). Addresses are 64-bit here so the Linux backend also
// serves 64-bit processes; a 32-bit target simply never has a larger one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Which process an access reaches: its id and its start time. Ids are reused once a process
// has ended, so addresses recorded against one process are only written back into a
// process with the same id and the same start time.
struct ProcessIdentity {
  uint32_t id = 0;         // 0: no process could be opened
  uint64_t startTime = 0;  // the platform's own units; 0 where it gives none
  bool operator==(const ProcessIdentity&) const = default;
};

struct MemoryRegion {
  uint64_t base = 0;
  uint64_t size = 0;
  // Private memory that can be read: committed, readable, not a guard page. Only these
  // regions are searched.
  bool searchable = false;
};

class RegionSource {
 public:
  virtual ~RegionSource() = default;
  // The region that holds `address` or, where a backend knows no region there, the next
  // one above it. false when there is none.
  virtual bool QueryRegion(uint64_t address, MemoryRegion& region) = 0;
  // Reads exactly `size` bytes; false if any of them cannot be read.
  virtual bool Read(uint64_t address, void* buffer, size_t size) = 0;
  // Reads `width` bytes at each of `count` addresses into `out` (`width` bytes per address,
  // in order) and says for each whether all of them could be read. One Read each, unless a
  // backend can do better.
  virtual void ReadPieces(const uint64_t* addresses, size_t count, size_t width, char* out,
                          std::vector<bool>& readable);
  // Whether ReadPieces costs about a small copy per piece rather than a call each: then a
  // few values spread over many pages are read piece by piece instead of page by page.
  virtual bool ReadsPiecesInBulk() const { return false; }
};

class ProcessAccess : public RegionSource {
 public:
  // Writes all the bytes at the address, also into read-only pages (as WriteProcessMemory
  // does); true when the write reported success.
  virtual bool Write(uint64_t address, const void* data, size_t size) = 0;
  // The process this access reaches, fixed when it was opened.
  virtual ProcessIdentity Identity() const = 0;
};

// Opens a process for scanning and writing; the access is released with the object.
// Never null: a process that cannot be opened (id 0, a process that has ended, no
// permission) gives an access on which every call fails quietly.
std::unique_ptr<ProcessAccess> OpenProcessAccess(uint32_t processId);
// Opens exactly the process `identity` names: when the id now belongs to another process
// (the one named has ended and its id was given again), or to none, the access is one on
// which every call fails quietly and whose identity is the empty one.
std::unique_ptr<ProcessAccess> OpenProcessAccess(const ProcessIdentity& identity);
// The identity of the process now running with this id; the empty one when there is none.
ProcessIdentity IdentifyProcess(uint32_t processId);

uint32_t CurrentProcessId();

// The largest process id of the platform: Windows ids are any 32-bit value, Linux ids are
// positive values of the signed 32-bit pid_t.
uint32_t MaxProcessId();
// A process id typed by a user: only plain decimal digits (no sign, blank or other form),
// from 1 up to MaxProcessId. Nothing for anything else.
std::optional<uint32_t> ProcessIdFromText(std::string_view text);

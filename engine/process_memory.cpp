#include "engine/process_memory.h"

#include <atomic>
#include <string>

#include "engine/message_pump.h"

// One process access serves a whole operation, the scan and its writes: every address
// written is then sure to belong to the process that was scanned, and a write-back
// compares that process with the one the list was filled from.

namespace {

constexpr uint64_t kPageBytes = 4096;
constexpr size_t kWritesBetweenMessages = 4096;

std::atomic<uint64_t> writeCalls{0};

// Writes `bytes` at every address, in the given order. Where each address begins exactly
// where the bytes written at the one before end, the run is written with one call, as
// long as it stays inside one page: the same bytes reach the same page as single writes
// would, and a page has one protection, so the call succeeds or fails as each of them
// would have. A broad search over a run of equal values then costs one call per page
// instead of one per match (calls are slow, under Wine very slow).
template <class Addresses>
WriteTally WriteAtEachOf(ProcessAccess& process, const Addresses& addresses, std::string_view bytes) {
  WriteTally tally;
  if (bytes.empty()) return tally;
  std::string run;
  run.reserve(kPageBytes + bytes.size());
  uint64_t runStart = 0;
  const auto flush = [&] {
    if (run.empty()) return;
    writeCalls.fetch_add(1, std::memory_order_relaxed);
    if (!process.Write(runStart, run.data(), run.size())) tally.allWritten = false;
    run.clear();
    if (++tally.calls % kWritesBetweenMessages == 0) ProcessPendingMessages();
  };
  for (const uint64_t address : addresses) {
    const uint64_t page = runStart & ~(kPageBytes - 1);
    const bool joins = !run.empty() && address >= runStart && address - runStart == run.size() &&
                       address - page + bytes.size() <= kPageBytes;
    if (!joins) {
      flush();
      runStart = address;
    }
    run.append(bytes);
  }
  flush();
  return tally;
}

}  // namespace

WriteTally WriteAtEach(ProcessAccess& process, const std::vector<uint64_t>& addresses, std::string_view bytes) {
  return WriteAtEachOf(process, addresses, bytes);
}

uint64_t EngineWriteCalls() { return writeCalls.load(std::memory_order_relaxed); }

ReplaceOutcome SearchAndReplaceIn(ProcessAccess& process, ValueKind kind, const Text& search,
                                  const Text& replace, AddressList& list, const ScanOptions& options) {
  if (process.Identity().id == 0) return ReplaceOutcome{0, false, true};
  const Bytes pattern = EncodeValue(kind, search);
  ScanStats stats;
  const std::vector<uint64_t> found = FindAll(process, pattern, options, &stats);
  ReplaceOutcome outcome{found.size(), stats.reachedLimit};
  if (found.empty()) return outcome;
  const Bytes replacement = EncodeValue(kind, replace);
  WriteAtEachOf(process, found, replacement);
  // Recorded after the writes: the writes may handle window messages, and the list is the
  // caller's, which its event handlers may touch.
  for (const uint64_t address : found) list.Append(address);
  list.NoteFoundIn(process.Identity());
  return outcome;
}

WriteBackOutcome WriteBackIn(ProcessAccess& process, ValueKind kind, AddressList& list, const Text& value) {
  const std::optional<ProcessIdentity> foundIn = list.Process();
  std::vector<uintptr_t> addresses = list.Addresses();
  list.Clear();
  if (process.Identity().id == 0) return WriteBackOutcome::NoProcess;
  if (foundIn && *foundIn != process.Identity()) return WriteBackOutcome::OtherProcess;
  WriteAtEachOf(process, addresses, EncodeValue(kind, value));
  return WriteBackOutcome::Written;
}

namespace {

ReplaceOutcome ReplaceById(ValueKind kind, uint32_t processId, const Text& search, const Text& replace,
                       AddressList& list) {
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(processId);
  return SearchAndReplaceIn(*process, kind, search, replace, list);
}

WriteBackOutcome WriteBackById(ValueKind kind, uint32_t processId, AddressList& list, const Text& value) {
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(processId);
  return WriteBackIn(*process, kind, list, value);
}

}  // namespace

ReplaceOutcome ProcessMemory::SearchAndReplace(ValueKind kind, const ProcessIdentity& target, const Text& search,
                                               const Text& replace, AddressList& list) {
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(target);
  return SearchAndReplaceIn(*process, kind, search, replace, list);
}

WriteBackOutcome ProcessMemory::WriteBack(ValueKind kind, const ProcessIdentity& target, AddressList& list,
                                          const Text& value) {
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(target);
  return WriteBackIn(*process, kind, list, value);
}

ReplaceOutcome ProcessMemory::SearchAndReplaceText(uint32_t p, const Text& s, const Text& r, AddressList& l) { return ReplaceById(ValueKind::Text, p, s, r, l); }
WriteBackOutcome ProcessMemory::WriteBackText(uint32_t p, AddressList& l, const Text& v) { return WriteBackById(ValueKind::Text, p, l, v); }
ReplaceOutcome ProcessMemory::SearchAndReplaceFloat(uint32_t p, const Text& s, const Text& r, AddressList& l) { return ReplaceById(ValueKind::Float, p, s, r, l); }
WriteBackOutcome ProcessMemory::WriteBackFloat(uint32_t p, AddressList& l, const Text& v) { return WriteBackById(ValueKind::Float, p, l, v); }
ReplaceOutcome ProcessMemory::SearchAndReplaceShort(uint32_t p, const Text& s, const Text& r, AddressList& l) { return ReplaceById(ValueKind::Short, p, s, r, l); }
WriteBackOutcome ProcessMemory::WriteBackShort(uint32_t p, AddressList& l, const Text& v) { return WriteBackById(ValueKind::Short, p, l, v); }
ReplaceOutcome ProcessMemory::SearchAndReplaceInt(uint32_t p, const Text& s, const Text& r, AddressList& l) { return ReplaceById(ValueKind::Int, p, s, r, l); }
WriteBackOutcome ProcessMemory::WriteBackInt(uint32_t p, AddressList& l, const Text& v) { return WriteBackById(ValueKind::Int, p, l, v); }
ReplaceOutcome ProcessMemory::SearchAndReplaceLong(uint32_t p, const Text& s, const Text& r, AddressList& l) { return ReplaceById(ValueKind::Long, p, s, r, l); }
WriteBackOutcome ProcessMemory::WriteBackLong(uint32_t p, AddressList& l, const Text& v) { return WriteBackById(ValueKind::Long, p, l, v); }
ReplaceOutcome ProcessMemory::SearchAndReplaceDouble(uint32_t p, const Text& s, const Text& r, AddressList& l) { return ReplaceById(ValueKind::Double, p, s, r, l); }
WriteBackOutcome ProcessMemory::WriteBackDouble(uint32_t p, AddressList& l, const Text& v) { return WriteBackById(ValueKind::Double, p, l, v); }
ReplaceOutcome ProcessMemory::SearchAndReplaceBytes(uint32_t p, const Text& s, const Text& r, AddressList& l) { return ReplaceById(ValueKind::Bytes, p, s, r, l); }
WriteBackOutcome ProcessMemory::WriteBackBytes(uint32_t p, AddressList& l, const Text& v) { return WriteBackById(ValueKind::Bytes, p, l, v); }

#include "engine/process_memory.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "engine/client_generation.h"

// One process access serves a whole operation, the scan and its writes: every address
// written is then sure to belong to the process that was scanned, and a write-back
// compares that process with the one the list was filled from.

namespace {

constexpr uint64_t kPageBytes = 4096;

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
    ++tally.calls;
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
  const uint64_t generation = ClientGeneration();
  // Both values are made before the scan: a byte array's conversion handles window messages.
  const Bytes pattern = EncodeValue(kind, search);
  const Bytes replacement = EncodeValue(kind, replace);
  ScanStats stats;
  const std::vector<uint64_t> found = FindAll(process, pattern, options, &stats);
  // The scan handled window messages: a reload among them leaves addresses of the old game.
  if (ClientGeneration() != generation) {
    ReplaceOutcome outcome;
    outcome.reloaded = true;
    return outcome;
  }
  ReplaceOutcome outcome{found.size(), stats.reachedLimit};
  if (found.empty()) return outcome;
  Tails tails;
  if (replacement.size() > pattern.size()) {
    tails = ReadTails(process, found, pattern.size(), replacement.size() - pattern.size());
  }
  WriteAtEachOf(process, found, replacement);
  RecordWrites(list, process.Identity(), generation, found, replacement, pattern, std::move(tails));
  return outcome;
}

Tails ReadTails(ProcessAccess& process, const std::vector<uint64_t>& addresses, size_t offset, size_t length) {
  Tails tails;
  tails.bytes.assign(addresses.size() * length, '\0');
  tails.readable.assign(addresses.size(), false);
  for (size_t i = 0; i < addresses.size(); ++i) {
    tails.readable[i] = process.Read(addresses[i] + offset, tails.bytes.data() + i * length, length);
  }
  return tails;
}

void RecordWrites(AddressList& list, const ProcessIdentity& process, uint64_t generation,
                  const std::vector<uint64_t>& places, const Bytes& replacement, const Bytes& pattern,
                  Tails tails) {
  const size_t first = list.Count();
  for (const uint64_t address : places) list.Append(address);
  list.NoteFoundIn(process, generation);
  const size_t tailLength = replacement.size() > pattern.size() ? replacement.size() - pattern.size() : 0;
  if (tailLength == 0) {
    list.NoteWrittenAt(first, places.size(), replacement, pattern, {});
    return;
  }
  if (tails.readable.size() != places.size()) return;
  // One record per stretch of places whose tails were read.
  for (size_t i = 0; i < places.size();) {
    if (!tails.readable[i]) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < places.size() && tails.readable[j]) ++j;
    list.NoteWrittenAt(first + i, j - i, replacement, pattern,
                       tails.bytes.substr(i * tailLength, (j - i) * tailLength));
    i = j;
  }
}

RestoreTally& RestoreTally::operator+=(const RestoreTally& other) {
  if (other.outcome != WriteBackOutcome::Written && outcome != WriteBackOutcome::NoProcess) outcome = other.outcome;
  restored += other.restored;
  left += other.left;
  return *this;
}

namespace {

// Reads at once the stretch a group of near addresses covers.
constexpr uint64_t kHoldsReadBytes = 64 * 1024;

}  // namespace

std::vector<bool> StillHolds(ProcessAccess& process, const std::vector<uint64_t>& at, std::string_view bytes) {
  std::vector<bool> holds(at.size(), false);
  std::string buffer;
  for (size_t i = 0; i < at.size();) {
    size_t j = i + 1;
    while (j < at.size() && at[j] >= at[i] && at[j] - at[i] + bytes.size() <= kHoldsReadBytes) ++j;
    const uint64_t span = at[j - 1] - at[i] + bytes.size();
    buffer.resize(span);
    if (process.Read(at[i], buffer.data(), span)) {
      for (size_t k = i; k < j; ++k) holds[k] = buffer.compare(at[k] - at[i], bytes.size(), bytes) == 0;
    } else {
      // Part of the stretch cannot be read (a freed page between two places): one by one.
      for (size_t k = i; k < j; ++k) {
        buffer.resize(bytes.size());
        holds[k] = process.Read(at[k], buffer.data(), bytes.size()) && buffer == bytes;
      }
    }
    i = j;
  }
  return holds;
}

RestoreTally RestoreOriginalsIn(ProcessAccess& process, AddressList& list) {
  RestoreTally tally;
  const bool belongs = list.BelongsTo(process.Identity());
  const std::vector<uintptr_t> addresses = list.Addresses();
  const std::vector<AddressList::WrittenRun> runs = list.Written();
  list.Clear();
  if (process.Identity().id == 0) {
    tally.outcome = WriteBackOutcome::NoProcess;
    return tally;
  }
  if (!belongs) {
    tally.outcome = WriteBackOutcome::OtherProcess;
    return tally;
  }
  // Newest first: where a later write replaced bytes an earlier one wrote, those go back
  // before the earlier write's own originals can be recognised.
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    if (run->written.empty() || run->first + run->count > addresses.size()) continue;
    std::vector<size_t> order(run->count);
    for (size_t i = 0; i < run->count; ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return addresses[run->first + a] < addresses[run->first + b]; });
    std::vector<uint64_t> at;
    at.reserve(run->count);
    for (const size_t i : order) at.push_back(addresses[run->first + i]);
    const std::vector<bool> holds = StillHolds(process, at, run->written);
    std::vector<uint64_t> back;
    for (size_t k = 0; k < at.size(); ++k) {
      if (!holds[k]) {
        ++tally.left;
      } else if (run->tailLength == 0) {
        back.push_back(at[k]);
      } else {
        WriteAtEachOf(process, std::vector<uint64_t>{at[k]}, run->OriginalAt(order[k]));
        ++tally.restored;
      }
    }
    WriteAtEachOf(process, back, run->original);
    tally.restored += back.size();
  }
  return tally;
}

WriteBackOutcome WriteBackIn(ProcessAccess& process, ValueKind kind, AddressList& list, const Text& value) {
  const bool belongs = list.BelongsTo(process.Identity());
  std::vector<uintptr_t> addresses = list.Addresses();
  list.Clear();
  if (process.Identity().id == 0) return WriteBackOutcome::NoProcess;
  if (!belongs) return WriteBackOutcome::OtherProcess;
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

RestoreTally ProcessMemory::RestoreOriginals(const ProcessIdentity& target, AddressList& list) {
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(target);
  return RestoreOriginalsIn(*process, list);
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

// ProcessMemory: finds every occurrence of a value in another process's memory and
// overwrites it, and later writes a value back at the addresses it found.
//
// Values arrive as text with their kind (value_encoding.h says which bytes each becomes).
// Addresses found are appended to the caller's AddressList together with the process and
// the client generation they were found in; a write-back reads them from there and empties
// the list. The object holds no data. A process that cannot be opened finds and writes
// nothing, a failed write is not retried and its address is still recorded. Reported back
// as values: a search that stopped at kMaxMatchesPerSearch matches (the rest is neither
// written nor recorded), a search during which a new client generation began (nothing
// written nor recorded), and a write-back refused because the list's addresses belong to
// another process than the one now behind the id (a restarted client) or to an earlier
// generation, which writes nothing and still empties the list.
//
// A scan handles pending window messages between regions and chunks, so callers must
// expect their own event handlers to run in the middle of a search. Nothing handles them
// from the end of a search to the last write and record of its places, nor anywhere in a
// restore's check and write: what is written is always what was just found or checked.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/address_list.h"
#include "engine/find_all.h"
#include "engine/process_access.h"
#include "engine/value_encoding.h"
#include "support/text.h"

// The client process as the windows know it when an operation starts (ClientHost's
// identity in the program, a fixed process in the command-line tool and tests).
using TargetSource = std::function<ProcessIdentity()>;

struct ReplaceOutcome {
  size_t addresses = 0;   // found, written and recorded by this search
  bool tooBroad = false;  // the search stopped at the bound: there may be more
  bool noProcess = false; // the process could not be opened (gone, or never there)
  bool reloaded = false;  // a new client generation began during the search: nothing written
};

enum class WriteBackOutcome {
  Written,       // every address written (each write may still have failed)
  OtherProcess,  // the addresses belong to another process, or to an earlier generation of
                 // the client's memory: nothing written
  NoProcess,     // the process has ended (or was never there): nothing written
};

// Writes `bytes` at every address in ascending order (joining runs that stay in one page into
// one call).
struct WriteTally {
  size_t calls = 0;
  bool allWritten = true;  // no call reported a failure
};
WriteTally WriteAtEach(ProcessAccess& process, const std::vector<uint64_t>& addresses, std::string_view bytes);
// Write calls the engine has made so far, in any process: a batch of pairs notices from it
// that something else (a restore, the custom window) wrote while window messages were handled.
uint64_t EngineWriteCalls();

// The bytes `length` long at `offset` past each address, read before a replacement longer
// than its search overwrites them: `length` bytes per address, and for each whether they
// could be read (a value at the very end of its memory has no readable tail).
struct Tails {
  std::string bytes;
  std::vector<bool> readable;
};
Tails ReadTails(ProcessAccess& process, const std::vector<uint64_t>& addresses, size_t offset, size_t length);
// Appends the places just written to the list and records what each replaced: `pattern` and,
// where the replacement is longer, its own tail. A place whose tail could not be read is
// listed but not recorded (its earlier bytes are unknown, so nothing is ever restored
// there); the others keep their records.
void RecordWrites(AddressList& list, const ProcessIdentity& process, uint64_t generation,
                  const std::vector<uint64_t>& places, const Bytes& replacement, const Bytes& pattern,
                  Tails tails);
// For each address (ascending), whether the memory there holds `bytes` now.
std::vector<bool> StillHolds(ProcessAccess& process, const std::vector<uint64_t>& ascending, std::string_view bytes);

// What a restore of original bytes did: the places put back, and those left as they are
// because the memory there no longer holds what this program wrote (the game changed it).
struct RestoreTally {
  WriteBackOutcome outcome = WriteBackOutcome::Written;
  size_t restored = 0;
  size_t left = 0;
  RestoreTally& operator+=(const RestoreTally& other);
};

// The operations on a process that is already open (ProcessMemory opens one per operation).
ReplaceOutcome SearchAndReplaceIn(ProcessAccess& process, ValueKind kind, const Text& search,
                                  const Text& replace, AddressList& list,
                                  const ScanOptions& options = {});
WriteBackOutcome WriteBackIn(ProcessAccess& process, ValueKind kind, AddressList& list,
                             const Text& value);
// Writes back, newest write first, the bytes each recorded write replaced (AddressList::
// Written), only where the memory still holds the bytes written; empties the list. Refused
// (nothing written) as WriteBackIn refuses.
RestoreTally RestoreOriginalsIn(ProcessAccess& process, AddressList& list);

class ProcessMemory {
 public:
  // The operations in the order of the object's method table.
  void Release() {}
  std::unique_ptr<ProcessMemory> Copy() const { return std::make_unique<ProcessMemory>(); }

  ReplaceOutcome SearchAndReplaceText(uint32_t processId, const Text& search, const Text& replace, AddressList& list);
  WriteBackOutcome WriteBackText(uint32_t processId, AddressList& list, const Text& value);
  ReplaceOutcome SearchAndReplaceFloat(uint32_t processId, const Text& search, const Text& replace, AddressList& list);
  WriteBackOutcome WriteBackFloat(uint32_t processId, AddressList& list, const Text& value);
  ReplaceOutcome SearchAndReplaceShort(uint32_t processId, const Text& search, const Text& replace, AddressList& list);
  WriteBackOutcome WriteBackShort(uint32_t processId, AddressList& list, const Text& value);
  ReplaceOutcome SearchAndReplaceInt(uint32_t processId, const Text& search, const Text& replace, AddressList& list);
  WriteBackOutcome WriteBackInt(uint32_t processId, AddressList& list, const Text& value);
  ReplaceOutcome SearchAndReplaceLong(uint32_t processId, const Text& search, const Text& replace, AddressList& list);
  WriteBackOutcome WriteBackLong(uint32_t processId, AddressList& list, const Text& value);
  ReplaceOutcome SearchAndReplaceDouble(uint32_t processId, const Text& search, const Text& replace, AddressList& list);
  WriteBackOutcome WriteBackDouble(uint32_t processId, AddressList& list, const Text& value);
  ReplaceOutcome SearchAndReplaceBytes(uint32_t processId, const Text& search, const Text& replace, AddressList& list);
  WriteBackOutcome WriteBackBytes(uint32_t processId, AddressList& list, const Text& value);

  // The same operations on exactly the process `target` names (process_access.h): once it
  // has ended they find and write nothing, even when its id now names another process.
  ReplaceOutcome SearchAndReplace(ValueKind kind, const ProcessIdentity& target, const Text& search,
                                  const Text& replace, AddressList& list);
  WriteBackOutcome WriteBack(ValueKind kind, const ProcessIdentity& target, AddressList& list, const Text& value);
  RestoreTally RestoreOriginals(const ProcessIdentity& target, AddressList& list);

  // Without a process id the operations work on the program's own process.
  ReplaceOutcome SearchAndReplaceText(const Text& s, const Text& r, AddressList& l) { return SearchAndReplaceText(CurrentProcessId(), s, r, l); }
  WriteBackOutcome WriteBackText(AddressList& l, const Text& v) { return WriteBackText(CurrentProcessId(), l, v); }
  ReplaceOutcome SearchAndReplaceFloat(const Text& s, const Text& r, AddressList& l) { return SearchAndReplaceFloat(CurrentProcessId(), s, r, l); }
  WriteBackOutcome WriteBackFloat(AddressList& l, const Text& v) { return WriteBackFloat(CurrentProcessId(), l, v); }
  ReplaceOutcome SearchAndReplaceShort(const Text& s, const Text& r, AddressList& l) { return SearchAndReplaceShort(CurrentProcessId(), s, r, l); }
  WriteBackOutcome WriteBackShort(AddressList& l, const Text& v) { return WriteBackShort(CurrentProcessId(), l, v); }
  ReplaceOutcome SearchAndReplaceInt(const Text& s, const Text& r, AddressList& l) { return SearchAndReplaceInt(CurrentProcessId(), s, r, l); }
  WriteBackOutcome WriteBackInt(AddressList& l, const Text& v) { return WriteBackInt(CurrentProcessId(), l, v); }
  ReplaceOutcome SearchAndReplaceLong(const Text& s, const Text& r, AddressList& l) { return SearchAndReplaceLong(CurrentProcessId(), s, r, l); }
  WriteBackOutcome WriteBackLong(AddressList& l, const Text& v) { return WriteBackLong(CurrentProcessId(), l, v); }
  ReplaceOutcome SearchAndReplaceDouble(const Text& s, const Text& r, AddressList& l) { return SearchAndReplaceDouble(CurrentProcessId(), s, r, l); }
  WriteBackOutcome WriteBackDouble(AddressList& l, const Text& v) { return WriteBackDouble(CurrentProcessId(), l, v); }
  ReplaceOutcome SearchAndReplaceBytes(const Text& s, const Text& r, AddressList& l) { return SearchAndReplaceBytes(CurrentProcessId(), s, r, l); }
  WriteBackOutcome WriteBackBytes(AddressList& l, const Text& v) { return WriteBackBytes(CurrentProcessId(), l, v); }
};

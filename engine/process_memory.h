// ProcessMemory: finds every occurrence of a value in another process's memory and
// overwrites it, and later writes a value back at the addresses it found.
//
// Values arrive as text with their kind (value_encoding.h says which bytes each becomes).
// Addresses found are appended to the caller's AddressList as decimal texts; a write-back
// reads them from there and then empties the list. The object holds no data. Nothing is
// reported: a process that cannot be opened finds and writes nothing, a failed write is
// not retried and its address is still recorded. A scan handles pending window messages
// between regions and chunks, so callers must expect their own event handlers to run in
// the middle of an operation.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/address_list.h"
#include "engine/process_access.h"
#include "engine/value_encoding.h"
#include "support/text.h"

class ProcessMemory {
 public:
  // The operations in the order of the object's method table.
  void Release() {}
  std::unique_ptr<ProcessMemory> Copy() const { return std::make_unique<ProcessMemory>(); }

  void SearchAndReplaceText(uint32_t processId, const Text& search, const Text& replace, AddressList& list);
  void WriteBackText(uint32_t processId, AddressList& list, const Text& value);
  void SearchAndReplaceFloat(uint32_t processId, const Text& search, const Text& replace, AddressList& list);
  void WriteBackFloat(uint32_t processId, AddressList& list, const Text& value);
  void SearchAndReplaceShort(uint32_t processId, const Text& search, const Text& replace, AddressList& list);
  void WriteBackShort(uint32_t processId, AddressList& list, const Text& value);
  void SearchAndReplaceInt(uint32_t processId, const Text& search, const Text& replace, AddressList& list);
  void WriteBackInt(uint32_t processId, AddressList& list, const Text& value);
  void SearchAndReplaceLong(uint32_t processId, const Text& search, const Text& replace, AddressList& list);
  void WriteBackLong(uint32_t processId, AddressList& list, const Text& value);
  void SearchAndReplaceDouble(uint32_t processId, const Text& search, const Text& replace, AddressList& list);
  void WriteBackDouble(uint32_t processId, AddressList& list, const Text& value);
  void SearchAndReplaceBytes(uint32_t processId, const Text& search, const Text& replace, AddressList& list);
  void WriteBackBytes(uint32_t processId, AddressList& list, const Text& value);

  // Without a process id the operations work on the program's own process.
  void SearchAndReplaceText(const Text& s, const Text& r, AddressList& l) { SearchAndReplaceText(CurrentProcessId(), s, r, l); }
  void WriteBackText(AddressList& l, const Text& v) { WriteBackText(CurrentProcessId(), l, v); }
  void SearchAndReplaceFloat(const Text& s, const Text& r, AddressList& l) { SearchAndReplaceFloat(CurrentProcessId(), s, r, l); }
  void WriteBackFloat(AddressList& l, const Text& v) { WriteBackFloat(CurrentProcessId(), l, v); }
  void SearchAndReplaceShort(const Text& s, const Text& r, AddressList& l) { SearchAndReplaceShort(CurrentProcessId(), s, r, l); }
  void WriteBackShort(AddressList& l, const Text& v) { WriteBackShort(CurrentProcessId(), l, v); }
  void SearchAndReplaceInt(const Text& s, const Text& r, AddressList& l) { SearchAndReplaceInt(CurrentProcessId(), s, r, l); }
  void WriteBackInt(AddressList& l, const Text& v) { WriteBackInt(CurrentProcessId(), l, v); }
  void SearchAndReplaceLong(const Text& s, const Text& r, AddressList& l) { SearchAndReplaceLong(CurrentProcessId(), s, r, l); }
  void WriteBackLong(AddressList& l, const Text& v) { WriteBackLong(CurrentProcessId(), l, v); }
  void SearchAndReplaceDouble(const Text& s, const Text& r, AddressList& l) { SearchAndReplaceDouble(CurrentProcessId(), s, r, l); }
  void WriteBackDouble(AddressList& l, const Text& v) { WriteBackDouble(CurrentProcessId(), l, v); }
  void SearchAndReplaceBytes(const Text& s, const Text& r, AddressList& l) { SearchAndReplaceBytes(CurrentProcessId(), s, r, l); }
  void WriteBackBytes(AddressList& l, const Text& v) { WriteBackBytes(CurrentProcessId(), l, v); }

 private:
  // One complete scan first, then the replacement at every address found, in ascending
  // order, each address recorded whether or not its write succeeded. The list is not
  // emptied first.
  void SearchAndReplace(ValueKind kind, uint32_t processId, const Text& search, const Text& replace,
                        AddressList& list);
  // The value at every listed address, first to last; the list is emptied afterwards.
  void WriteBack(ValueKind kind, uint32_t processId, AddressList& list, const Text& value);
  static bool WriteBytes(ProcessAccess& process, uint64_t address, std::string_view bytes);
};

#include "engine/process_memory.h"

#include "engine/find_all.h"

// One process access serves a whole operation, the scan and its writes: every address
// written is then sure to belong to the process that was scanned.

void ProcessMemory::SearchAndReplace(ValueKind kind, uint32_t processId, const Text& search,
                                     const Text& replace, AddressList& list) {
  const Bytes pattern = EncodeValue(kind, search);
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(processId);
  const std::vector<uint64_t> found = FindAll(*process, pattern);
  if (found.empty()) return;
  const Bytes replacement = EncodeValue(kind, replace);
  for (const uint64_t address : found) {
    WriteBytes(*process, address, replacement);
    list.Append(address);
  }
}

void ProcessMemory::WriteBack(ValueKind kind, uint32_t processId, AddressList& list, const Text& value) {
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(processId);
  const Bytes bytes = EncodeValue(kind, value);
  for (const Text& entry : list.Entries()) WriteBytes(*process, AddressFromText(entry), bytes);
  list.Clear();
}

bool ProcessMemory::WriteBytes(ProcessAccess& process, uint64_t address, std::string_view bytes) {
  return bytes.empty() || process.Write(address, bytes.data(), bytes.size());
}

void ProcessMemory::SearchAndReplaceText(uint32_t p, const Text& s, const Text& r, AddressList& l) { SearchAndReplace(ValueKind::Text, p, s, r, l); }
void ProcessMemory::WriteBackText(uint32_t p, AddressList& l, const Text& v) { WriteBack(ValueKind::Text, p, l, v); }
void ProcessMemory::SearchAndReplaceFloat(uint32_t p, const Text& s, const Text& r, AddressList& l) { SearchAndReplace(ValueKind::Float, p, s, r, l); }
void ProcessMemory::WriteBackFloat(uint32_t p, AddressList& l, const Text& v) { WriteBack(ValueKind::Float, p, l, v); }
void ProcessMemory::SearchAndReplaceShort(uint32_t p, const Text& s, const Text& r, AddressList& l) { SearchAndReplace(ValueKind::Short, p, s, r, l); }
void ProcessMemory::WriteBackShort(uint32_t p, AddressList& l, const Text& v) { WriteBack(ValueKind::Short, p, l, v); }
void ProcessMemory::SearchAndReplaceInt(uint32_t p, const Text& s, const Text& r, AddressList& l) { SearchAndReplace(ValueKind::Int, p, s, r, l); }
void ProcessMemory::WriteBackInt(uint32_t p, AddressList& l, const Text& v) { WriteBack(ValueKind::Int, p, l, v); }
void ProcessMemory::SearchAndReplaceLong(uint32_t p, const Text& s, const Text& r, AddressList& l) { SearchAndReplace(ValueKind::Long, p, s, r, l); }
void ProcessMemory::WriteBackLong(uint32_t p, AddressList& l, const Text& v) { WriteBack(ValueKind::Long, p, l, v); }
void ProcessMemory::SearchAndReplaceDouble(uint32_t p, const Text& s, const Text& r, AddressList& l) { SearchAndReplace(ValueKind::Double, p, s, r, l); }
void ProcessMemory::WriteBackDouble(uint32_t p, AddressList& l, const Text& v) { WriteBack(ValueKind::Double, p, l, v); }
void ProcessMemory::SearchAndReplaceBytes(uint32_t p, const Text& s, const Text& r, AddressList& l) { SearchAndReplace(ValueKind::Bytes, p, s, r, l); }
void ProcessMemory::WriteBackBytes(uint32_t p, AddressList& l, const Text& v) { WriteBack(ValueKind::Bytes, p, l, v); }

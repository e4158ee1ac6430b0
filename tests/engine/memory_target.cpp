/*
 * Runs a helper program as a child and talks to it one line at a time. The constructor reads
 * "region" and "plant" lines until "ready", recording named address ranges, then checks that the
 * regions required for this platform and these arguments exist. ReadBack, Count and Say each send
 * one command and parse one reply, giving empty, -1 or false when the reply has the wrong form.
 * RestrictedSource and RestrictedAccess wrap a real process view, narrowing which regions count as
 * searchable and refusing writes on chosen pages.
 */
#include "tests/engine/memory_target.h"

#include <cstdio>
#include <sstream>

MemoryTarget::MemoryTarget(const std::vector<std::string>& args, const std::string& program)
    : child_(program, args) {
  if (!child_.Started()) return;
  std::string line;
  // The loop ends at "ready" or when the child's output ends; in the second case ready_ stays
  // false and Problem reports that the target did not start.
  while (child_.ReadLine(line)) {
    std::istringstream in(line);
    std::string kind, name;
    in >> kind;
    if (kind == "ready") {
      ready_ = true;
      break;
    }
    TargetRange range;
    in >> name >> std::hex >> range.address >> range.size;
    if (kind == "region") regions_[name] = range;
    if (kind == "plant") plants_[name] = range;
  }
  if (!ready_) return;
  // A region that could not be made would turn the tests that look into it into "no
  // match": only those an address space may lack are allowed to be missing.
  std::vector<std::string> required = {"text", "split", "big", "noaccess", "execonly", "exec"};
#ifdef _WIN32
  required.insert(required.end(), {"guard", "reserved"});
#endif
  if (sizeof(void*) == 8) required.insert(required.end(), {"high", "wide"});  // a 32-bit target may have neither
  if (!args.empty() && args[0] == "--broad") required.push_back("broad");
  if (!args.empty() && args[0] == "--bulk") required.clear();
  if (program != HelperProgramPath("memory_target")) required.clear();  // other targets make regions of their own
  for (const std::string& name : required) {
    if (!regions_.count(name)) missing_ += (missing_.empty() ? "" : " ") + name;
  }
}

std::string MemoryTarget::Problem() const {
  if (!ready_) return "memory_target did not start";
  if (!missing_.empty()) return "memory_target could not make the regions: " + missing_;
  return {};
}

TargetRange MemoryTarget::Region(const std::string& name) const {
  const auto it = regions_.find(name);
  return it == regions_.end() ? TargetRange{} : it->second;
}

TargetRange MemoryTarget::Plant(const std::string& name) const {
  const auto it = plants_.find(name);
  return it == plants_.end() ? TargetRange{} : it->second;
}

std::string MemoryTarget::ReadBack(uint64_t address, size_t length) {
  char command[64];
  std::snprintf(command, sizeof command, "read %llx %zx", static_cast<unsigned long long>(address), length);
  std::string line;
  // A failed write, a missing reply or a reply not starting with "bytes " all give an empty
  // string.
  if (!child_.WriteLine(command) || !child_.ReadLine(line) || line.rfind("bytes ", 0) != 0) return {};
  std::string bytes;
  // Each byte is two hex digits after the six-character prefix, so "bytes 41ff" yields 'A' and
  // 0xFF; a lone trailing digit is dropped.
  for (size_t i = 6; i + 1 < line.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

long long MemoryTarget::Count(const TargetRange& range, const std::string& bytes) {
  char head[64];
  std::snprintf(head, sizeof head, "count %llx %llx ", static_cast<unsigned long long>(range.address),
                static_cast<unsigned long long>(range.size));
  std::string command = head;
  char digits[3];
  for (const char c : bytes) {
    // The pattern goes out as unseparated lowercase hex pairs after the range.
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
    command += digits;
  }
  std::string line;
  if (!child_.WriteLine(command) || !child_.ReadLine(line) || line.rfind("count ", 0) != 0) return -1;
  return std::stoll(line.substr(6));
}

bool RestrictedSource::QueryRegion(uint64_t address, MemoryRegion& region) {
  if (!inner_.QueryRegion(address, region)) return false;
  bool wanted = false;
  for (const TargetRange& r : ranges_) {
    // Half-open overlap test: the range and the region share at least one byte.
    wanted = wanted || (r.address < region.base + region.size && region.base < r.address + r.size);
  }
  // A region touching no given range is still reported, but as not searchable.
  region.searchable = region.searchable && wanted;
  return true;
}

bool RestrictedAccess::QueryRegion(uint64_t address, MemoryRegion& region) {
  return everyRegion_ ? inner_.QueryRegion(address, region) : source_.QueryRegion(address, region);
}

bool RestrictedAccess::Write(uint64_t address, const void* data, size_t size) {
  // Counted before the page check, so refused writes are counted too.
  ++writeCalls_;
  for (const uint64_t page : failingPages_) {
    // Compares the pages of the first and last byte: address 0x1FF0 with size 0x20 spans pages 1
    // and 2, so failing page 2 refuses it. A zero-size write is never refused.
    if (size > 0 && address / kPage <= page && page <= (address + size - 1) / kPage) return false;
  }
  return inner_.Write(address, data, size);
}

std::string HexText(const std::string& bytes) {
  std::string hex;
  char digits[4];
  for (const char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(c));
    hex += digits;
  }
  return hex;
}

std::vector<uint64_t> NaiveMatches(const std::string& haystack, const std::string& pattern,
                                   uint64_t baseAddress) {
  std::vector<uint64_t> found;
  if (pattern.empty()) return found;
  for (size_t i = 0; i + pattern.size() <= haystack.size();) {
    if (haystack.compare(i, pattern.size(), pattern) == 0) {
      found.push_back(baseAddress + i);
      // Skipping past a match keeps matches from overlapping: "aaaa" with "aa" gives offsets 0 and
      // 2, not 1.
      i += pattern.size();
    } else {
      ++i;
    }
  }
  return found;
}

bool MemoryTarget::Say(const std::string& command) {
  std::string line;
  return child_.WriteLine(command) && child_.ReadLine(line) && line.rfind("ok", 0) == 0;
}

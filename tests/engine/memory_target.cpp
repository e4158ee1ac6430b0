#include "tests/engine/memory_target.h"

#include <cstdio>
#include <sstream>

MemoryTarget::MemoryTarget(const std::vector<std::string>& args, const std::string& program)
    : child_(program, args) {
  if (!child_.Started()) return;
  std::string line;
  while (child_.ReadLine(line)) {
    std::istringstream in(line);
    std::string kind, name;
    in >> kind;
    if (kind == "ready") {
      ready_ = true;
      return;
    }
    TargetRange range;
    in >> name >> std::hex >> range.address >> range.size;
    if (kind == "region") regions_[name] = range;
    if (kind == "plant") plants_[name] = range;
  }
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
  if (!child_.WriteLine(command) || !child_.ReadLine(line) || line.rfind("bytes ", 0) != 0) return {};
  std::string bytes;
  for (size_t i = 6; i + 1 < line.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

bool RestrictedSource::QueryRegion(uint64_t address, MemoryRegion& region) {
  if (!inner_.QueryRegion(address, region)) return false;
  bool wanted = false;
  for (const TargetRange& r : ranges_) {
    wanted = wanted || (r.address < region.base + region.size && region.base < r.address + r.size);
  }
  region.searchable = region.searchable && wanted;
  return true;
}

std::vector<uint64_t> NaiveMatches(const std::string& haystack, const std::string& pattern,
                                   uint64_t baseAddress) {
  std::vector<uint64_t> found;
  if (pattern.empty()) return found;
  for (size_t i = 0; i + pattern.size() <= haystack.size();) {
    if (haystack.compare(i, pattern.size(), pattern) == 0) {
      found.push_back(baseAddress + i);
      i += pattern.size();
    } else {
      ++i;
    }
  }
  return found;
}

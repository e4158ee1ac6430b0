// A running memory target (tests/engine/programs): where it planted what, and its bytes as
// the target itself reads them.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/process_access.h"
#include "tests/engine/child_process.h"

struct TargetRange {
  uint64_t address = 0;
  uint64_t size = 0;
  bool Contains(uint64_t a) const { return a >= address && a - address < size; }
};

class MemoryTarget {
 public:
  explicit MemoryTarget(const std::vector<std::string>& args = {},
                        const std::string& program = HelperProgramPath("memory_target"));

  // Started, and holding every region the plan gives this platform (target_plan.h).
  bool Ready() const { return ready_ && missing_.empty(); }
  // Why it is not ready: it did not start, or the regions it could not make.
  std::string Problem() const;
  uint32_t Pid() const { return child_.Pid(); }
  bool HasRegion(const std::string& name) const { return regions_.count(name) != 0; }
  TargetRange Region(const std::string& name) const;
  TargetRange Plant(const std::string& name) const;
  const std::map<std::string, TargetRange>& Regions() const { return regions_; }
  // Ends the target (as a client that is closed or crashes); its exit status.
  int End() { return child_.Finish(); }
  // The target's own reading of its memory.
  std::string ReadBack(uint64_t address, size_t length);
  std::string ReadBack(const TargetRange& range) { return ReadBack(range.address, range.size); }
  // How many non-overlapping copies of the bytes the range holds, counted by the target;
  // -1 when it did not answer.
  long long Count(const TargetRange& range, const std::string& bytes);
  // Sends a command line of the target's own (other targets than memory_target); whether it
  // answered "ok".
  bool Say(const std::string& command);

 private:
  ChildProcess child_;
  bool ready_ = false;
  std::string missing_;
  std::map<std::string, TargetRange> regions_;
  std::map<std::string, TargetRange> plants_;
};

// A view of a real process in which only the given ranges are searched, for scans that
// should look at one planted region (and for reading it in very small chunks).
class RestrictedSource : public RegionSource {
 public:
  RestrictedSource(RegionSource& inner, std::vector<TargetRange> ranges)
      : inner_(inner), ranges_(std::move(ranges)) {}
  bool QueryRegion(uint64_t address, MemoryRegion& region) override;
  bool Read(uint64_t address, void* buffer, size_t size) override {
    return inner_.Read(address, buffer, size);
  }

 private:
  RegionSource& inner_;
  std::vector<TargetRange> ranges_;
};

// A real process's access in which only the given ranges are searched (every searchable
// region when none are given), and a write that touches one of the failing pages fails
// without writing anything, as a write into a page the target has freed since the scan
// would. Counts the write calls.
class RestrictedAccess : public ProcessAccess {
 public:
  static constexpr uint64_t kPage = 4096;
  RestrictedAccess(ProcessAccess& inner, std::vector<TargetRange> ranges,
                   std::vector<uint64_t> failingPages = {})
      : inner_(inner),
        everyRegion_(ranges.empty()),
        source_(inner, std::move(ranges)),
        failingPages_(std::move(failingPages)) {}
  bool QueryRegion(uint64_t address, MemoryRegion& region) override;
  bool Read(uint64_t address, void* buffer, size_t size) override { return inner_.Read(address, buffer, size); }
  bool Write(uint64_t address, const void* data, size_t size) override;
  ProcessIdentity Identity() const override { return inner_.Identity(); }
  size_t WriteCalls() const { return writeCalls_; }

 private:
  ProcessAccess& inner_;
  bool everyRegion_;
  RestrictedSource source_;
  std::vector<uint64_t> failingPages_;  // page numbers (address / kPage)
  size_t writeCalls_ = 0;
};

// The byte array text of some bytes: "01 02 FF ".
std::string HexText(const std::string& bytes);

// The plain definition: non-overlapping occurrences, left to right, every offset a candidate.
std::vector<uint64_t> NaiveMatches(const std::string& haystack, const std::string& pattern,
                                   uint64_t baseAddress);

// The Linux backend: the regions of /proc/PID/maps, read with process_vm_readv and
// written through /proc/PID/mem, which reaches read-only pages as WriteProcessMemory does.
// Private memory here means private anonymous mappings, heap and stacks included; a
// mapping that cannot be read is not searched.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/process_access.h"

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// One line of /proc/PID/maps: "start-end perms offset dev inode   path".
bool ParseMapsLine(const std::string& line, MemoryRegion& region) {
  char* end = nullptr;
  const uint64_t start = std::strtoull(line.c_str(), &end, 16);
  if (*end != '-') return false;
  const uint64_t stop = std::strtoull(end + 1, &end, 16);
  if (*end != ' ' || stop <= start) return false;
  const std::string perms = line.substr(end + 1 - line.c_str(), 4);
  if (perms.size() != 4) return false;
  // offset, device, inode, then the optional path
  const char* p = end + 1 + 4;
  std::strtoull(p, &end, 16);
  p = end;
  while (*p == ' ') ++p;
  while (*p && *p != ' ') ++p;
  const uint64_t inode = std::strtoull(p, &end, 10);
  p = end;
  while (*p == ' ') ++p;
  const std::string path = p;
  const bool anonymous = inode == 0 && (path.empty() || path == "[heap]" ||
                                        StartsWith(path, "[stack") || StartsWith(path, "[anon:"));
  region.base = start;
  region.size = stop - start;
  region.searchable = perms[0] == 'r' && perms[3] == 'p' && anonymous;
  return true;
}

// Field 22 of /proc/PID/stat: the start time in clock ticks after boot; nothing for a
// process that has ended and only waits to be reaped (state Z or X in field 3). The command
// name (field 2) is in parentheses and may itself hold blanks and parentheses, so the fields
// are counted from the last ")".
std::optional<uint64_t> StartTime(uint32_t processId) {
  std::ifstream in("/proc/" + std::to_string(processId) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string state, field;
  if (!(fields >> state) || state == "Z" || state == "X") return std::nullopt;
  for (int i = 4; i < 22 && fields >> field; ++i) {
  }
  uint64_t start = 0;
  if (!(fields >> start)) return std::nullopt;
  return start;
}

class LinuxProcessAccess final : public ProcessAccess {
 public:
  explicit LinuxProcessAccess(uint32_t processId) : pid_(static_cast<pid_t>(processId)) {
    if (processId == 0) return;
    const std::string dir = "/proc/" + std::to_string(processId);
    // Opened first: the descriptor keeps to this process's memory even if the id is reused.
    mem_ = std::make_unique<FileDescriptor>(open((dir + "/mem").c_str(), O_RDWR | O_CLOEXEC));
    // Read after the memory was opened: a start time that still matches then names the
    // process whose memory this descriptor reaches.
    const std::optional<uint64_t> start = StartTime(processId);
    if (mem_->get() >= 0 && start) identity_ = ProcessIdentity{processId, *start};
    std::ifstream maps(dir + "/maps");
    std::string line;
    MemoryRegion region;
    while (std::getline(maps, line)) {
      if (ParseMapsLine(line, region)) regions_.push_back(region);
    }
  }

  bool QueryRegion(uint64_t address, MemoryRegion& region) override {
    // The maps file lists the mappings in ascending order.
    const auto it = std::upper_bound(
        regions_.begin(), regions_.end(), address,
        [](uint64_t a, const MemoryRegion& r) { return a < r.base + r.size; });
    if (it == regions_.end()) return false;
    region = *it;
    return true;
  }

  ProcessIdentity Identity() const override { return identity_; }

  bool Read(uint64_t address, void* buffer, size_t size) override {
    if (pid_ <= 0) return false;
    size_t done = 0;
    while (done < size) {
      iovec local{static_cast<char*>(buffer) + done, size - done};
      iovec remote{reinterpret_cast<void*>(address + done), size - done};
      const ssize_t got = process_vm_readv(pid_, &local, 1, &remote, 1, 0);
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

  bool Write(uint64_t address, const void* data, size_t size) override {
    if (!mem_ || mem_->get() < 0) return false;
    if (address > static_cast<uint64_t>(INT64_MAX)) return false;
    size_t done = 0;
    while (done < size) {
      const ssize_t put = pwrite(mem_->get(), static_cast<const char*>(data) + done, size - done,
                                 static_cast<off_t>(address + done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += static_cast<size_t>(put);
    }
    return true;
  }

 private:
  pid_t pid_;
  std::unique_ptr<FileDescriptor> mem_;
  std::vector<MemoryRegion> regions_;
  ProcessIdentity identity_;
};

}  // namespace

std::unique_ptr<ProcessAccess> OpenProcessAccess(uint32_t processId) {
  return std::make_unique<LinuxProcessAccess>(processId);
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

uint32_t MaxProcessId() { return static_cast<uint32_t>(std::numeric_limits<pid_t>::max()); }

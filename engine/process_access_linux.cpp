// The Linux backend: the regions of /proc/PID/maps, written through one open /proc/PID/mem,
// which reaches read-only pages as WriteProcessMemory does. The process's /proc folder is
// opened first and every file is opened through it: they all belong to the process that had
// the id then, and the memory descriptor keeps to that process's memory, so a later process
// with the same id (or a new program image of the same process) is never read or written.
// Private memory here means private anonymous mappings, heap and stacks included; a mapping
// that cannot be read is not searched.
//
// Reads go in bulk through process_vm_readv, which copies a whole chunk at once: the memory
// descriptor is served a page at a time and made a scan several times slower than reading.
// process_vm_readv names the process by its id only, so a bulk read counts only when, after
// it, a pidfd taken at the start says that process still lives (the id was not given again)
// and one byte read through the memory descriptor says its memory is still the one opened
// (no new program image). Anything else falls back to the descriptor.
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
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

// The whole content of a file opened below `folder`; empty when it cannot be read.
std::string ReadAt(int folder, const char* name) {
  std::string text;
  const FileDescriptor file(openat(folder, name, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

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
std::optional<uint64_t> StartTime(int processFolder) {
  const std::string stat = ReadAt(processFolder, "stat");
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
  explicit LinuxProcessAccess(uint32_t processId) {
    if (processId == 0 || processId > static_cast<uint32_t>(std::numeric_limits<pid_t>::max())) return;
    const FileDescriptor folder(
        open(("/proc/" + std::to_string(processId)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return;
    // Opened once, before the identity is read: the descriptor keeps to this process's
    // memory whatever later gets the id, and a start time read afterwards through the same
    // folder names the process whose memory it reaches.
    mem_ = std::make_unique<FileDescriptor>(openat(folder.get(), "mem", O_RDWR | O_CLOEXEC));
    if (mem_->get() < 0) return;
#ifdef SYS_pidfd_open
    // Taken before the start time is read through the folder: a start time still readable
    // then says the folder's process held the id all along, so the pidfd is that process's.
    pidfd_ = std::make_unique<FileDescriptor>(static_cast<int>(syscall(SYS_pidfd_open, processId, 0)));
#endif
    const std::optional<uint64_t> start = StartTime(folder.get());
    if (!start) return;
    identity_ = ProcessIdentity{processId, *start};
    std::istringstream maps(ReadAt(folder.get(), "maps"));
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
    if (!Usable() || address > static_cast<uint64_t>(INT64_MAX)) return false;
    if (size > 0 && BulkRead(address, buffer, size)) return true;
    size_t done = 0;
    while (done < size) {
      const ssize_t got = pread(mem_->get(), static_cast<char*>(buffer) + done, size - done,
                                static_cast<off_t>(address + done));
      if (got < 0 && errno == EINTR) continue;
      // 0: the memory this descriptor reached is gone (the process ended or ran another program).
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

  // Up to IOV_MAX pieces in one process_vm_readv, checked as a bulk read is. A piece the
  // call stopped at is read through Read (which says it cannot be read), and the rest go on.
  void ReadPieces(const uint64_t* addresses, size_t count, size_t width, char* out,
                  std::vector<bool>& readable) override {
    readable.assign(count, false);
    if (!Usable() || width == 0) return;
    constexpr size_t kPiecesPerCall = 1024;  // IOV_MAX
    std::vector<iovec> remote;
    for (size_t i = 0; i < count;) {
      const size_t n = std::min(count - i, kPiecesPerCall);
      if (!pidfd_ || pidfd_->get() < 0 || !bulkWorks_) {
        for (size_t k = i; k < count; ++k) readable[k] = Read(addresses[k], out + k * width, width);
        return;
      }
      remote.resize(n);
      for (size_t k = 0; k < n; ++k) {
        remote[k] = iovec{reinterpret_cast<void*>(static_cast<uintptr_t>(addresses[i + k])), width};
      }
      iovec local{out + i * width, n * width};
      const ssize_t got = process_vm_readv(static_cast<pid_t>(identity_.id), &local, 1, remote.data(), n, 0);
      if (got < 0) {
        if (errno == ENOSYS || errno == EPERM) bulkWorks_ = false;
        readable[i] = Read(addresses[i], out + i * width, width);
        ++i;
        continue;
      }
      const size_t whole = static_cast<size_t>(got) / width;
      if (whole > 0 && !(StillTheProcessOpened() && StillTheMemoryOpened(addresses[i]))) return;
      for (size_t k = 0; k < whole; ++k) readable[i + k] = true;
      if (whole < n) {
        readable[i + whole] = Read(addresses[i + whole], out + (i + whole) * width, width);
        i += whole + 1;
      } else {
        i += n;
      }
    }
  }

  bool ReadsPiecesInBulk() const override { return pidfd_ && pidfd_->get() >= 0 && bulkWorks_; }

  bool Write(uint64_t address, const void* data, size_t size) override {
    if (!Usable()) return false;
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
  // Only a process whose identity could be read is reached at all.
  bool Usable() const { return mem_ && mem_->get() >= 0 && identity_.id != 0; }

  // The whole read at once by process_vm_readv, kept only while it provably came from the
  // process and memory opened; false sends the read to the memory descriptor.
  bool BulkRead(uint64_t address, void* buffer, size_t size) {
    if (!pidfd_ || pidfd_->get() < 0 || !bulkWorks_) return false;
    iovec local{buffer, size};
    iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address)), size};
    const ssize_t got = process_vm_readv(static_cast<pid_t>(identity_.id), &local, 1, &remote, 1, 0);
    if (got < 0 && (errno == ENOSYS || errno == EPERM)) bulkWorks_ = false;  // not here: never again
    if (got != static_cast<ssize_t>(size)) return false;
    return StillTheProcessOpened() && StillTheMemoryOpened(address);
  }

  // The pidfd becomes readable once its process has ended.
  bool StillTheProcessOpened() const {
    pollfd ended{pidfd_->get(), POLLIN, 0};
    int polled;
    do polled = poll(&ended, 1, 0);
    while (polled < 0 && errno == EINTR);
    return polled == 0;
  }

  // The memory descriptor reads nothing once its process runs a new program image.
  bool StillTheMemoryOpened(uint64_t address) const {
    char byte;
    ssize_t got;
    do got = pread(mem_->get(), &byte, 1, static_cast<off_t>(address));
    while (got < 0 && errno == EINTR);
    return got == 1;
  }

  std::unique_ptr<FileDescriptor> mem_;
  std::unique_ptr<FileDescriptor> pidfd_;
  std::atomic<bool> bulkWorks_{true};
  std::vector<MemoryRegion> regions_;
  ProcessIdentity identity_;
};

}  // namespace

std::unique_ptr<ProcessAccess> OpenProcessAccess(uint32_t processId) {
  return std::make_unique<LinuxProcessAccess>(processId);
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

uint32_t MaxProcessId() { return static_cast<uint32_t>(std::numeric_limits<pid_t>::max()); }

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "feature_list/favourites_file_io_native.h"

namespace {

std::string NativePath(const Text& path) { return GbkToUtf8(path); }

std::string TempPath(const Text& path) { return NativePath(path) + ".tmp"; }

FileAccess FromErrno(int error) {
  if (error == ENOENT || error == ENOTDIR) return FileAccess::kMissing;
  if (error == EBUSY || error == ETXTBSY || error == EAGAIN) return FileAccess::kLocked;
  return FileAccess::kFailed;
}

int AsFd(std::intptr_t native) { return static_cast<int>(native); }

// The folder holding `path` reaches the disk too, so a rename survives a power cut.
void SyncFolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace

namespace native_file {

FileAccess Open(const Text& path, bool forWriting, std::intptr_t* native) {
  int fd = open(NativePath(path).c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return FileAccess::kFailed;
  }
  *native = fd;
  return FileAccess::kOk;
}

FileAccess CreateTemp(const Text& path, std::intptr_t* native) {
  int fd = open(TempPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return FromErrno(errno);
  *native = fd;
  return FileAccess::kOk;
}

bool Close(std::intptr_t native) { return close(AsFd(native)) == 0; }

bool Flush(std::intptr_t native) { return fsync(AsFd(native)) == 0; }

bool Size(std::intptr_t native, std::uint64_t* size) {
  struct stat info;
  if (fstat(AsFd(native), &info) != 0) return false;
  *size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool ReadSomeAt(std::intptr_t native, std::uint64_t offset, char* into, std::size_t size,
                std::size_t* read) {
  for (;;) {
    ssize_t n = pread(AsFd(native), into, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    *read = static_cast<std::size_t>(n);
    return true;
  }
}

bool WriteSomeAt(std::intptr_t native, std::uint64_t offset, std::string_view bytes,
                 std::size_t* written) {
  for (;;) {
    ssize_t n = pwrite(AsFd(native), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    *written = static_cast<std::size_t>(n);
    return true;
  }
}

bool Exists(const Text& path) { return access(NativePath(path).c_str(), F_OK) == 0; }

void DeleteTemp(const Text& path) { unlink(TempPath(path).c_str()); }

FileAccess MoveTempOver(const Text& path, bool replaceExisting) {
  const std::string target = NativePath(path);
  const std::string temp = target + ".tmp";
  if (replaceExisting) {
    if (rename(temp.c_str(), target.c_str()) != 0) {
      FileAccess failure = FromErrno(errno);
      unlink(temp.c_str());
      return failure;
    }
  } else {
    // link() never replaces an existing file, so one created meanwhile is kept.
    int linked = link(temp.c_str(), target.c_str());
    int error = errno;
    unlink(temp.c_str());
    if (linked != 0 && error != EEXIST) return FromErrno(error);
  }
  SyncFolderOf(target);
  return FileAccess::kOk;
}

}  // namespace native_file

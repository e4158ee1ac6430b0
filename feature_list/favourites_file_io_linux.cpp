#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "feature_list/favourites_file_io.h"

namespace {

std::string NativePath(const Text& path) { return GbkToUtf8(path); }

FileAccess FromErrno(int error) {
  if (error == ENOENT || error == ENOTDIR) return FileAccess::kMissing;
  if (error == EBUSY || error == ETXTBSY || error == EAGAIN) return FileAccess::kLocked;
  return FileAccess::kFailed;
}

bool WriteAllAt(int fd, std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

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

// Writes a complete new file at `temp` and makes sure it is on the disk.
FileAccess WriteTempFile(const std::string& temp, std::string_view bytes) {
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return FromErrno(errno);
  bool ok = WriteAllAt(fd, 0, bytes) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(temp.c_str());
    return FileAccess::kFailed;
  }
  return FileAccess::kOk;
}

}  // namespace

FavouritesFileHandle::~FavouritesFileHandle() { Close(); }

FavouritesFileHandle::FavouritesFileHandle(FavouritesFileHandle&& other) noexcept
    : native_(other.native_) {
  other.native_ = -1;
}

FavouritesFileHandle& FavouritesFileHandle::operator=(FavouritesFileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    native_ = other.native_;
    other.native_ = -1;
  }
  return *this;
}

FavouritesFileHandle FavouritesFileHandle::Open(const Text& path, bool forWriting, FileAccess* access) {
  FavouritesFileHandle file;
  int fd = open(NativePath(path).c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    *access = FromErrno(errno);
    return file;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    *access = FileAccess::kFailed;
    return file;
  }
  file.native_ = fd;
  *access = FileAccess::kOk;
  return file;
}

bool FavouritesFileHandle::IsOpen() const { return native_ >= 0; }

bool FavouritesFileHandle::ReadAll(std::string* bytes) {
  struct stat info;
  if (!IsOpen() || fstat(static_cast<int>(native_), &info) != 0) return false;
  return ReadAt(0, static_cast<std::size_t>(info.st_size), bytes);
}

bool FavouritesFileHandle::ReadAt(std::uint64_t offset, std::size_t size, std::string* bytes) {
  if (!IsOpen()) return false;
  bytes->assign(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = pread(static_cast<int>(native_), bytes->data() + done, size - done,
                      static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // the file is shorter than thought: keep what is there
    done += static_cast<std::size_t>(n);
  }
  bytes->resize(done);
  return true;
}

bool FavouritesFileHandle::WriteAt(std::uint64_t offset, std::string_view bytes) {
  return IsOpen() && WriteAllAt(static_cast<int>(native_), offset, bytes);
}

bool FavouritesFileHandle::Flush() { return IsOpen() && fsync(static_cast<int>(native_)) == 0; }

void FavouritesFileHandle::Close() {
  if (native_ >= 0) close(static_cast<int>(native_));
  native_ = -1;
}

FileAccess ReplaceFileAtomically(const Text& path, std::string_view bytes,
                                 const std::function<void()>& beforeReplace) {
  const std::string target = NativePath(path);
  const std::string temp = target + ".tmp";
  FileAccess written = WriteTempFile(temp, bytes);
  if (written != FileAccess::kOk) return written;
  if (beforeReplace) beforeReplace();
  if (rename(temp.c_str(), target.c_str()) != 0) {
    FileAccess failure = FromErrno(errno);
    unlink(temp.c_str());
    return failure;
  }
  SyncFolderOf(target);
  return FileAccess::kOk;
}

FileAccess CreateFileIfMissing(const Text& path, std::string_view bytes) {
  const std::string target = NativePath(path);
  if (access(target.c_str(), F_OK) == 0) return FileAccess::kOk;
  const std::string temp = target + ".tmp";
  FileAccess written = WriteTempFile(temp, bytes);
  if (written != FileAccess::kOk) return written;
  // link() never replaces an existing file, so one created meanwhile is kept.
  int linked = link(temp.c_str(), target.c_str());
  int error = errno;
  unlink(temp.c_str());
  if (linked != 0 && error != EEXIST) return FromErrno(error);
  SyncFolderOf(target);
  return FileAccess::kOk;
}

FileAccess ReadWholeFile(const Text& path, std::string* bytes) {
  FileAccess access;
  FavouritesFileHandle file = FavouritesFileHandle::Open(path, false, &access);
  if (access != FileAccess::kOk) return access;
  return file.ReadAll(bytes) ? FileAccess::kOk : FileAccess::kFailed;
}

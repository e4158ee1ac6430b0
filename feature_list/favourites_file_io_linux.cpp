/*
 * Implements native_file on Linux over POSIX descriptors, held in the intptr_t the portable layer
 * passes around. Errors map through FromErrno to the four FileAccess values. Reads and writes use
 * pread and pwrite at explicit offsets and retry on EINTR. Locks are flock locks on the separate
 * lock file, dropped by closing its descriptor. A replace or link is followed by an fsync of the
 * folder.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "feature_list/favourites_file_io_native.h"

namespace {

FileAccess FromErrno(int error) {
  // ENOTDIR means a part of the path is not a folder, which counts as missing just like ENOENT.
  if (error == ENOENT || error == ENOTDIR) return FileAccess::kMissing;
  if (error == EBUSY || error == ETXTBSY || error == EAGAIN) return FileAccess::kLocked;
  return FileAccess::kFailed;
}

int AsFd(std::intptr_t native) { return static_cast<int>(native); }

// The folder of a path and the name in it.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  // "/a/b" gives "/a", "/b" gives "/" (a slash at index 0 keeps the root), and "b" gives ".".
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Without a slash, npos + 1 wraps to 0, so the whole path is the name.
std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The folder holding `path` reaches the disk too, so a rename survives a power cut.
void SyncFolderOf(const std::string& path) {
  int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

namespace native_file {

FileAccess Open(const FilePath& path, bool forWriting, std::intptr_t* native) {
  // Without O_NONBLOCK a FIFO put in the file's place would block the open for ever.
  int fd = open(path.Utf8().c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return FromErrno(errno);
  struct stat info;
  // Rejects anything but a regular file, then clears O_NONBLOCK so that later reads and writes
  // block normally.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return FileAccess::kFailed;
  }
  *native = fd;
  return FileAccess::kOk;
}

FileAccess CreateNew(const FilePath& path, std::intptr_t* native, bool* existed) {
  // O_EXCL makes the open fail when the name already exists, so an existing file is never reused.
  // The mode 0644 is still reduced by the umask.
  int fd = open(path.Utf8().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  *existed = fd < 0 && errno == EEXIST;
  // A taken name gives kFailed with `existed` set, which sends CreateTemp on to the next name.
  if (fd < 0) return *existed ? FileAccess::kFailed : FromErrno(errno);
  *native = fd;
  return FileAccess::kOk;
}

bool Close(std::intptr_t native) { return close(AsFd(native)) == 0; }

bool Flush(std::intptr_t native) { return fsync(AsFd(native)) == 0; }

bool Size(std::intptr_t native, std::uint64_t* size) {
  struct stat info;
  if (fstat(AsFd(native), &info) != 0 || info.st_size < 0) return false;
  *size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool ReadSomeAt(std::intptr_t native, std::uint64_t offset, char* into, std::size_t size,
                std::size_t* read) {
  for (;;) {
    ssize_t n = pread(AsFd(native), into, size, static_cast<off_t>(offset));
    // An interrupted call is retried. A short count is still a success; the caller's loop handles
    // the rest.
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

bool Exists(const FilePath& path) { return access(path.Utf8().c_str(), F_OK) == 0; }

void Delete(const FilePath& path) { unlink(path.Utf8().c_str()); }

FileAccess MoveOver(const FilePath& from, const FilePath& to, bool replaceExisting) {
  const std::string source = from.Utf8();
  const std::string target = to.Utf8();
  if (replaceExisting) {
    // rename replaces the target in one step. On failure the temporary file is unlinked so it does
    // not linger.
    if (rename(source.c_str(), target.c_str()) != 0) {
      FileAccess failure = FromErrno(errno);
      unlink(source.c_str());
      return failure;
    }
  } else {
    // link() never replaces an existing file, so one created meanwhile is kept.
    int linked = link(source.c_str(), target.c_str());
    int error = errno;
    unlink(source.c_str());
    // EEXIST counts as success, because a file is at the path either way. The temporary name is
    // unlinked in every case; after a successful link the target still holds the data.
    if (linked != 0 && error != EEXIST) return FromErrno(error);
  }
  // The folder is synced so the new name survives a power cut.
  SyncFolderOf(target);
  return FileAccess::kOk;
}

FileAccess TryLock(const FilePath& lockPath, std::intptr_t* native) {
  const std::string path = lockPath.Utf8();
  // O_CREAT creates the lock file on first use. O_NONBLOCK keeps the open from hanging on a FIFO
  // at that path.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // flock needs no write access
  }
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileAccess::kMissing : FileAccess::kFailed;
  // flock, not fcntl locks: those belong to the process, so two operations of one
  // process would not keep each other out, and closing any descriptor of the file
  // would drop them.
  int locked;
  // flock is retried when a signal interrupts it.
  while ((locked = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    const int error = errno;
    close(fd);
    // EWOULDBLOCK means another descriptor holds the lock; any other error is a failure.
    return error == EWOULDBLOCK ? FileAccess::kLocked : FileAccess::kFailed;
  }
  *native = fd;
  return FileAccess::kOk;
}

// Closing the descriptor drops its flock.
void Unlock(std::intptr_t native) { close(AsFd(native)); }

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(getpid()); }

void DeleteTempsOf(const FilePath& path) {
  const std::string native = path.Utf8();
  const std::string folder = FolderOf(native);
  const std::string base = NameOf(native);
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return;
  // Every entry that IsTempNameOf accepts for the file's name is unlinked. The DirCloser closes
  // the folder even on the early return.
  while (const dirent* entry = readdir(dir.get())) {
    if (IsTempNameOf<char>(entry->d_name, base)) unlink((folder + "/" + entry->d_name).c_str());
  }
}

}  // namespace native_file

/*
 * Implements the lock, the file handle and the two whole-file writers on top of the native_file
 * calls. The lock and the handle each own one native descriptor, with -1 meaning closed. Moving
 * one leaves its source closed, so only one object ever releases a descriptor.
 * ReplaceFileAtomically and CreateFileIfMissing both go through WriteTempFile, which creates a
 * uniquely named temporary file, writes it and flushes it. Only then does native_file::MoveOver
 * put it at the path; a failed write deletes the temporary file instead.
 */
#include "feature_list/favourites_file_io.h"

#include <atomic>
#include <thread>

#include "feature_list/favourites_file_io_native.h"

namespace {

// Matches the -1 that both classes' native_ members start with.
constexpr std::intptr_t kClosed = -1;
constexpr int kTempNameTries = 100;

// WriteSomeAt may write fewer bytes than asked, so the loop moves the offset and the view on until
// every byte is written. A write of zero bytes counts as a failure so the loop cannot spin for
// ever.
bool WriteAllAt(std::intptr_t native, std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t written = 0;
    if (!native_file::WriteSomeAt(native, offset, bytes, &written) || written == 0) return false;
    bytes.remove_prefix(written);
    offset += written;
  }
  return true;
}

FilePath LockPath(const FilePath& path) { return path + ".lock"; }

// Writes a complete new temporary file for `path` and makes sure it is on the disk.
FileAccess WriteTempFile(const FilePath& path, std::string_view bytes, FilePath* tempPath) {
  FileAccess created;
  FavouritesFileHandle temp = FavouritesFileHandle::CreateTemp(path, tempPath, &created);
  if (created != FileAccess::kOk) return created;
  bool ok = temp.WriteAt(0, bytes) && temp.Flush();
  // Close runs even after a failed write. Its own failure also fails the whole, because then the
  // data may not all have reached the file.
  ok = temp.Close() && ok;
  if (!ok) {
    // A half-written temporary file is deleted so it can never be moved into place.
    native_file::Delete(*tempPath);
    return FileAccess::kFailed;
  }
  return FileAccess::kOk;
}

}  // namespace

FavouritesFileLock::~FavouritesFileLock() { Release(); }

FavouritesFileLock::FavouritesFileLock(FavouritesFileLock&& other) noexcept : native_(other.native_) {
  other.native_ = kClosed;
}

FavouritesFileLock& FavouritesFileLock::operator=(FavouritesFileLock&& other) noexcept {
  if (this != &other) {
    // The lock this object holds is released before it takes over the other's, so it is not
    // leaked.
    Release();
    native_ = other.native_;
    other.native_ = kClosed;
  }
  return *this;
}

FavouritesFileLock FavouritesFileLock::Acquire(const FilePath& path, std::chrono::milliseconds wait,
                                               FileAccess* access, const std::function<void()>& betweenTries) {
  FavouritesFileLock lock;
  // The steady clock keeps the deadline unaffected by changes to the wall clock.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // The systems offer no wait that works the same on both (a file opened without
  // sharing cannot be waited for), so the lock is tried again until the deadline.
  for (;;) {
    *access = native_file::TryLock(LockPath(path), &lock.native_);
    // Any result other than kLocked ends the loop at once; kLocked ends it once the deadline has
    // passed. With a wait of 0 there is exactly one try.
    if (*access != FileAccess::kLocked || std::chrono::steady_clock::now() >= deadline) return lock;
    if (betweenTries) {
      betweenTries();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

bool FavouritesFileLock::Held() const { return native_ != kClosed; }

void FavouritesFileLock::Release() {
  if (Held()) native_file::Unlock(native_);
  // native_ is reset even when nothing was held, so Release can be called any number of times.
  native_ = kClosed;
}

FavouritesFileHandle::~FavouritesFileHandle() { Close(); }

FavouritesFileHandle::FavouritesFileHandle(FavouritesFileHandle&& other) noexcept
    : native_(other.native_) {
  other.native_ = kClosed;
}

FavouritesFileHandle& FavouritesFileHandle::operator=(FavouritesFileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    native_ = other.native_;
    other.native_ = kClosed;
  }
  return *this;
}

FavouritesFileHandle FavouritesFileHandle::Open(const FilePath& path, bool forWriting, FileAccess* access) {
  FavouritesFileHandle file;
  *access = native_file::Open(path, forWriting, &file.native_);
  return file;
}

FavouritesFileHandle FavouritesFileHandle::CreateTemp(const FilePath& path, FilePath* tempPath,
                                                      FileAccess* access) {
  // The process id keeps other programs' names apart, the serial this program's threads;
  // a name that is taken all the same (a leftover of a process that had this id) is
  // skipped, never reused.
  static std::atomic<unsigned> serial{0};
  FavouritesFileHandle file;
  *access = FileAccess::kFailed;
  // The serial is shared across all calls, so each try uses a fresh number. The loop stops at the
  // first name that did not already exist, whether creating it worked or failed for another
  // reason. After 100 taken names `access` is kFailed.
  for (int tries = 0; tries < kTempNameTries; ++tries) {
    *tempPath = path + "." + std::to_string(native_file::ProcessId()) + "-" +
                std::to_string(serial++) + ".tmp";
    bool existed = false;
    *access = native_file::CreateNew(*tempPath, &file.native_, &existed);
    if (!existed) break;
  }
  return file;
}

bool FavouritesFileHandle::IsOpen() const { return native_ != kClosed; }

bool FavouritesFileHandle::Size(std::uint64_t* size) { return IsOpen() && native_file::Size(native_, size); }

bool FavouritesFileHandle::ReadAt(std::uint64_t offset, std::size_t size, std::string* bytes) {
  if (!IsOpen()) return false;
  bytes->assign(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    std::size_t read = 0;
    if (!native_file::ReadSomeAt(native_, offset + done, bytes->data() + done, size - done, &read))
      return false;
    // ReadSomeAt returning 0 marks the end of the file. The string is cut to the bytes actually
    // read, so callers compare its size with what they asked for.
    if (read == 0) break;  // the file is shorter than thought: keep what is there
    done += read;
  }
  bytes->resize(done);
  return true;
}

bool FavouritesFileHandle::WriteAt(std::uint64_t offset, std::string_view bytes) {
  return IsOpen() && WriteAllAt(native_, offset, bytes);
}

bool FavouritesFileHandle::Flush() { return IsOpen() && native_file::Flush(native_); }

bool FavouritesFileHandle::Close() {
  // Closing a closed handle counts as success. native_ is reset even when close fails, so a
  // descriptor is never closed twice.
  const bool closed = !IsOpen() || native_file::Close(native_);
  native_ = kClosed;
  return closed;
}

FileAccess ReplaceFileAtomically(const FilePath& path, std::string_view bytes,
                                 const std::function<void()>& beforeReplace) {
  FilePath temp;
  FileAccess written = WriteTempFile(path, bytes, &temp);
  if (written != FileAccess::kOk) return written;
  if (beforeReplace) beforeReplace();
  return native_file::MoveOver(temp, path, /*replaceExisting=*/true);
}

FileAccess CreateFileIfMissing(const FilePath& path, std::string_view bytes) {
  // A quick check without the lock for the usual case, where the file is already there.
  if (native_file::Exists(path)) return FileAccess::kOk;
  FileAccess locked;
  FavouritesFileLock lock = FavouritesFileLock::Acquire(path, FavouritesFileLock::kWait, &locked);
  if (locked != FileAccess::kOk) return locked;
  DeleteLeftoverTemps(path);
  // Checked again under the lock, since another program may have created the file while this one
  // waited.
  if (native_file::Exists(path)) return FileAccess::kOk;
  FilePath temp;
  FileAccess written = WriteTempFile(path, bytes, &temp);
  if (written != FileAccess::kOk) return written;
  // Passing false means a file that appears anyway is kept, not replaced.
  return native_file::MoveOver(temp, path, /*replaceExisting=*/false);
}

void DeleteLeftoverTemps(const FilePath& path) { native_file::DeleteTempsOf(path); }

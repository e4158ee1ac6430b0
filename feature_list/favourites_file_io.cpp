#include "feature_list/favourites_file_io.h"

#include "feature_list/favourites_file_io_native.h"

namespace {

constexpr std::intptr_t kClosed = -1;

bool WriteAllAt(std::intptr_t native, std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t written = 0;
    if (!native_file::WriteSomeAt(native, offset, bytes, &written) || written == 0) return false;
    bytes.remove_prefix(written);
    offset += written;
  }
  return true;
}

// Writes a complete new temporary file for `path` and makes sure it is on the disk.
FileAccess WriteTempFile(const Text& path, std::string_view bytes) {
  FileAccess created;
  FavouritesFileHandle temp = FavouritesFileHandle::CreateTemp(path, &created);
  if (created != FileAccess::kOk) return created;
  bool ok = temp.WriteAt(0, bytes) && temp.Flush();
  ok = temp.Close() && ok;
  if (!ok) {
    native_file::DeleteTemp(path);
    return FileAccess::kFailed;
  }
  return FileAccess::kOk;
}

}  // namespace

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

FavouritesFileHandle FavouritesFileHandle::Open(const Text& path, bool forWriting, FileAccess* access) {
  FavouritesFileHandle file;
  *access = native_file::Open(path, forWriting, &file.native_);
  return file;
}

FavouritesFileHandle FavouritesFileHandle::CreateTemp(const Text& path, FileAccess* access) {
  FavouritesFileHandle file;
  *access = native_file::CreateTemp(path, &file.native_);
  return file;
}

bool FavouritesFileHandle::IsOpen() const { return native_ != kClosed; }

bool FavouritesFileHandle::ReadAll(std::string* bytes) {
  std::uint64_t size = 0;
  if (!IsOpen() || !native_file::Size(native_, &size)) return false;
  return ReadAt(0, static_cast<std::size_t>(size), bytes);
}

bool FavouritesFileHandle::ReadAt(std::uint64_t offset, std::size_t size, std::string* bytes) {
  if (!IsOpen()) return false;
  bytes->assign(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    std::size_t read = 0;
    if (!native_file::ReadSomeAt(native_, offset + done, bytes->data() + done, size - done, &read))
      return false;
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
  const bool closed = !IsOpen() || native_file::Close(native_);
  native_ = kClosed;
  return closed;
}

FileAccess ReplaceFileAtomically(const Text& path, std::string_view bytes,
                                 const std::function<void()>& beforeReplace) {
  FileAccess written = WriteTempFile(path, bytes);
  if (written != FileAccess::kOk) return written;
  if (beforeReplace) beforeReplace();
  return native_file::MoveTempOver(path, /*replaceExisting=*/true);
}

FileAccess CreateFileIfMissing(const Text& path, std::string_view bytes) {
  if (native_file::Exists(path)) return FileAccess::kOk;
  FileAccess written = WriteTempFile(path, bytes);
  if (written != FileAccess::kOk) return written;
  return native_file::MoveTempOver(path, /*replaceExisting=*/false);
}

FileAccess ReadWholeFile(const Text& path, std::string* bytes) {
  FileAccess access;
  FavouritesFileHandle file = FavouritesFileHandle::Open(path, false, &access);
  if (access != FileAccess::kOk) return access;
  return file.ReadAll(bytes) ? FileAccess::kOk : FileAccess::kFailed;
}

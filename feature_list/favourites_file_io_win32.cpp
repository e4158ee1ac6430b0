#include <windows.h>

#include <algorithm>

#include "feature_list/favourites_file_io.h"

namespace {

std::wstring NativePath(const Text& path) {
  std::u16string units = GbkToUtf16(path);
  return std::wstring(units.begin(), units.end());
}

FileAccess FromError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return FileAccess::kMissing;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
      return FileAccess::kLocked;
    default:
      return FileAccess::kFailed;
  }
}

HANDLE AsHandle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

// Owns one HANDLE of a file opened for a single step.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE h) : h_(h) {}
  ~ScopedHandle() { Close(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  bool Close() {
    bool ok = !valid() || CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

bool WriteAllAt(HANDLE h, std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, &at) || written == 0) return false;
    bytes.remove_prefix(written);
    offset += written;
  }
  return true;
}

// Writes a complete new file at `temp` and makes sure it is on the disk.
FileAccess WriteTempFile(const std::wstring& temp, std::string_view bytes) {
  ScopedHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return FromError(GetLastError());
  bool ok = WriteAllAt(file.get(), 0, bytes) && FlushFileBuffers(file.get());
  ok = file.Close() && ok;
  if (!ok) {
    DeleteFileW(temp.c_str());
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
  // Writing: others may read but not write meanwhile. Reading: others may do anything.
  DWORD desired = forWriting ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  DWORD share = forWriting ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = CreateFileW(NativePath(path).c_str(), desired, share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *access = FromError(GetLastError());
    return file;
  }
  file.native_ = reinterpret_cast<std::intptr_t>(h);
  *access = FileAccess::kOk;
  return file;
}

bool FavouritesFileHandle::IsOpen() const { return native_ != -1; }

bool FavouritesFileHandle::ReadAll(std::string* bytes) {
  LARGE_INTEGER size;
  if (!IsOpen() || !GetFileSizeEx(AsHandle(native_), &size) || size.QuadPart < 0) return false;
  return ReadAt(0, static_cast<std::size_t>(size.QuadPart), bytes);
}

bool FavouritesFileHandle::ReadAt(std::uint64_t offset, std::size_t size, std::string* bytes) {
  if (!IsOpen()) return false;
  bytes->assign(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED at = {};
    std::uint64_t where = offset + done;
    at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 20));
    DWORD read = 0;
    if (!ReadFile(AsHandle(native_), bytes->data() + done, chunk, &read, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return false;
    }
    if (read == 0) break;  // the file is shorter than thought: keep what is there
    done += read;
  }
  bytes->resize(done);
  return true;
}

bool FavouritesFileHandle::WriteAt(std::uint64_t offset, std::string_view bytes) {
  return IsOpen() && WriteAllAt(AsHandle(native_), offset, bytes);
}

bool FavouritesFileHandle::Flush() { return IsOpen() && FlushFileBuffers(AsHandle(native_)); }

void FavouritesFileHandle::Close() {
  if (IsOpen()) CloseHandle(AsHandle(native_));
  native_ = -1;
}

FileAccess ReplaceFileAtomically(const Text& path, std::string_view bytes,
                                 const std::function<void()>& beforeReplace) {
  const std::wstring target = NativePath(path);
  const std::wstring temp = target + L".tmp";
  FileAccess written = WriteTempFile(temp, bytes);
  if (written != FileAccess::kOk) return written;
  if (beforeReplace) beforeReplace();
  if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    FileAccess failure = FromError(GetLastError());
    DeleteFileW(temp.c_str());
    return failure;
  }
  return FileAccess::kOk;
}

FileAccess CreateFileIfMissing(const Text& path, std::string_view bytes) {
  const std::wstring target = NativePath(path);
  if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) return FileAccess::kOk;
  const std::wstring temp = target + L".tmp";
  FileAccess written = WriteTempFile(temp, bytes);
  if (written != FileAccess::kOk) return written;
  // Without MOVEFILE_REPLACE_EXISTING a file created meanwhile is kept.
  if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    DWORD error = GetLastError();
    DeleteFileW(temp.c_str());
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return FromError(error);
  }
  return FileAccess::kOk;
}

FileAccess ReadWholeFile(const Text& path, std::string* bytes) {
  FileAccess access;
  FavouritesFileHandle file = FavouritesFileHandle::Open(path, false, &access);
  if (access != FileAccess::kOk) return access;
  return file.ReadAll(bytes) ? FileAccess::kOk : FileAccess::kFailed;
}

#include <windows.h>

#include <algorithm>

#include "feature_list/favourites_file_io_native.h"

namespace {

std::wstring NativePath(const Text& path) {
  std::u16string units = GbkToUtf16(path);
  return std::wstring(units.begin(), units.end());
}

std::wstring TempPath(const Text& path) { return NativePath(path) + L".tmp"; }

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

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// At most 1 MiB a call.
DWORD Chunk(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20)); }

}  // namespace

namespace native_file {

FileAccess Open(const Text& path, bool forWriting, std::intptr_t* native) {
  // Writing: others may read but not write meanwhile. Reading: others may do anything.
  DWORD desired = forWriting ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  DWORD share = forWriting ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = CreateFileW(NativePath(path).c_str(), desired, share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FromError(GetLastError());
  *native = reinterpret_cast<std::intptr_t>(h);
  return FileAccess::kOk;
}

FileAccess CreateTemp(const Text& path, std::intptr_t* native) {
  HANDLE h = CreateFileW(TempPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FromError(GetLastError());
  *native = reinterpret_cast<std::intptr_t>(h);
  return FileAccess::kOk;
}

bool Close(std::intptr_t native) { return CloseHandle(AsHandle(native)); }

bool Flush(std::intptr_t native) { return FlushFileBuffers(AsHandle(native)); }

bool Size(std::intptr_t native, std::uint64_t* size) {
  LARGE_INTEGER info;
  if (!GetFileSizeEx(AsHandle(native), &info) || info.QuadPart < 0) return false;
  *size = static_cast<std::uint64_t>(info.QuadPart);
  return true;
}

bool ReadSomeAt(std::intptr_t native, std::uint64_t offset, char* into, std::size_t size,
                std::size_t* read) {
  OVERLAPPED at = At(offset);
  DWORD done = 0;
  if (!ReadFile(AsHandle(native), into, Chunk(size), &done, &at)) {
    if (GetLastError() != ERROR_HANDLE_EOF) return false;
    done = 0;
  }
  *read = done;
  return true;
}

bool WriteSomeAt(std::intptr_t native, std::uint64_t offset, std::string_view bytes,
                 std::size_t* written) {
  OVERLAPPED at = At(offset);
  DWORD done = 0;
  if (!WriteFile(AsHandle(native), bytes.data(), Chunk(bytes.size()), &done, &at)) return false;
  *written = done;
  return true;
}

bool Exists(const Text& path) {
  return GetFileAttributesW(NativePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void DeleteTemp(const Text& path) { DeleteFileW(TempPath(path).c_str()); }

FileAccess MoveTempOver(const Text& path, bool replaceExisting) {
  const std::wstring target = NativePath(path);
  const std::wstring temp = target + L".tmp";
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(temp.c_str(), target.c_str(), flags)) {
    DWORD error = GetLastError();
    DeleteFileW(temp.c_str());
    // Without MOVEFILE_REPLACE_EXISTING a file created meanwhile is kept.
    const bool kept = !replaceExisting && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS);
    if (!kept) return FromError(error);
  }
  return FileAccess::kOk;
}

}  // namespace native_file

/*
 * Carries out the native_file calls with Win32, keeping each HANDLE as a std::intptr_t. Open,
 * CreateNew and TryLock differ in share mode. A writer lets others only read, while a new file and
 * the lock file share nothing, so a second opener gets a sharing violation that becomes kLocked.
 * Reads and writes pass their offset in an OVERLAPPED built by At and move at most 1 MiB per call,
 * so callers must loop. DeleteTempsOf lists candidates with a wildcard search and lets
 * IsTempNameOf decide which to delete.
 */
#include <windows.h>

#include <algorithm>

#include "feature_list/favourites_file_io_native.h"
#include "support/win32_handles.h"
#include "support/win32_text.h"

namespace {

// Access denied is grouped with sharing and lock violations as kLocked, so a file that may not be
// written is reported like one held by another opener; every error not listed is kFailed.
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

// Splits the 64-bit offset into the two DWORD halves that ReadFile and WriteFile take; 0x100000010
// gives Offset 0x10 and OffsetHigh 1.
OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// At most 1 MiB a call.
DWORD Chunk(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20)); }

struct FindCloser {
  void operator()(HANDLE h) const { FindClose(h); }
};
// FindFirstFile reports failure as INVALID_HANDLE_VALUE.
struct UniqueFindHandle : UniqueWin32<HANDLE, FindCloser, nullptr> {
  // A failed search becomes nullptr, the empty value given to the wrapper, so the `!search` test
  // in DeleteTempsOf sees the failure.
  explicit UniqueFindHandle(HANDLE h) : UniqueWin32(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
};

}  // namespace

namespace native_file {

FileAccess Open(const FilePath& path, bool forWriting, std::intptr_t* native) {
  // Writing: others may read but not write meanwhile. Reading: others may do anything.
  DWORD desired = forWriting ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  DWORD share = forWriting ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = CreateFileW(ToWide(path).c_str(), desired, share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FromError(GetLastError());
  // Rejects handles that are not disk files, such as pipes or devices a path can name, and closes
  // the handle before returning.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return FileAccess::kFailed;
  }
  *native = reinterpret_cast<std::intptr_t>(h);
  return FileAccess::kOk;
}

FileAccess CreateNew(const FilePath& path, std::intptr_t* native, bool* existed) {
  HANDLE h = CreateFileW(ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *existed = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    // An existing file gives kFailed with *existed set, which the caller can tell apart from
    // kMissing or kLocked; *native is left unset on every failure.
    return *existed ? FileAccess::kFailed : FromError(error);
  }
  *existed = false;
  *native = reinterpret_cast<std::intptr_t>(h);
  return FileAccess::kOk;
}

bool Close(std::intptr_t native) { return CloseHandle(AsHandle(native)); }

bool Flush(std::intptr_t native) { return FlushFileBuffers(AsHandle(native)); }

bool Size(std::intptr_t native, std::uint64_t* size) {
  LARGE_INTEGER info;
  // A negative size is reported as failure instead of being cast to a huge unsigned value.
  if (!GetFileSizeEx(AsHandle(native), &info) || info.QuadPart < 0) return false;
  *size = static_cast<std::uint64_t>(info.QuadPart);
  return true;
}

bool ReadSomeAt(std::intptr_t native, std::uint64_t offset, char* into, std::size_t size,
                std::size_t* read) {
  OVERLAPPED at = At(offset);
  DWORD done = 0;
  if (!ReadFile(AsHandle(native), into, Chunk(size), &done, &at)) {
    // A positioned read at or past the end fails with ERROR_HANDLE_EOF, which is turned into
    // success with 0 bytes read.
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

bool Exists(const FilePath& path) {
  return GetFileAttributesW(ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Delete(const FilePath& path) { DeleteFileW(ToWide(path).c_str()); }

FileAccess MoveOver(const FilePath& from, const FilePath& to, bool replaceExisting) {
  const std::wstring source = ToWide(from);
  const std::wstring target = ToWide(to);
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(source.c_str(), target.c_str(), flags)) {
    DWORD error = GetLastError();
    // The source is deleted on every failure, including the case where an existing target is kept
    // and kOk is returned.
    DeleteFileW(source.c_str());
    // Without MOVEFILE_REPLACE_EXISTING a file created meanwhile is kept.
    const bool kept = !replaceExisting && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS);
    if (!kept) return FromError(error);
  }
  return FileAccess::kOk;
}

FileAccess TryLock(const FilePath& lockPath, std::intptr_t* native) {
  // Opened without sharing: while one handle is open every other open fails with a
  // sharing violation, and the system closes the handle when its process ends.
  HANDLE h = CreateFileW(ToWide(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return FileAccess::kLocked;
    return error == ERROR_PATH_NOT_FOUND ? FileAccess::kMissing : FileAccess::kFailed;
  }
  *native = reinterpret_cast<std::intptr_t>(h);
  return FileAccess::kOk;
}

void Unlock(std::intptr_t native) { CloseHandle(AsHandle(native)); }

std::uint32_t ProcessId() { return GetCurrentProcessId(); }

void DeleteTempsOf(const FilePath& path) {
  const std::wstring native = ToWide(path);
  const std::size_t slash = native.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"" : native.substr(0, slash + 1);
  const std::wstring base = native.substr(folder.size());
  WIN32_FIND_DATAW found;
  UniqueFindHandle search(FindFirstFileW((native + L".*.tmp").c_str(), &found));
  if (!search) return;
  do {
    if (IsTempNameOf<wchar_t>(found.cFileName, base)) DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search.get(), &found));
}

}  // namespace native_file

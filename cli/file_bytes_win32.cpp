/*
 * Reads and replaces whole files through the Win32 file API, passing UTF-16 paths so names outside
 * the ANSI code page still open.
 */
#include "cli/file_bytes.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "support/win32_handles.h"

namespace {

// Each UTF-16 unit is copied into a wchar_t, which is 16 bits under Windows, so the path is
// unchanged.
std::wstring Wide(const std::u16string& units) { return std::wstring(units.begin(), units.end()); }

}  // namespace

bool ReadFileBytes(const FilePath& path, std::string* bytes) {
  UniqueFileHandle file(CreateFileW(Wide(path.Utf16()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  bytes->clear();
  char buffer[1 << 16];
  DWORD n = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) bytes->append(buffer, n);
  return true;
}

bool ReplaceFileBytes(const FilePath& path, std::string_view bytes) {
  const std::wstring target = Wide(path.Utf16()), temp = target + L".tmp";
  {
    // Share mode 0 keeps other opens out while writing; CREATE_ALWAYS truncates a .tmp left by an
    // interrupted run.
    UniqueFileHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    size_t done = 0;
    while (done < bytes.size()) {
      DWORD n = 0;
      // At most 1 MiB per call, since WriteFile takes a DWORD count; for example 2.5 MiB goes out
      // as 1, 1 and 0.5 MiB, each step advanced by the bytes actually written.
      const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
      if (!WriteFile(file.get(), bytes.data() + done, piece, &n, nullptr) || n == 0) {
        // The handle is closed first because it was opened without delete sharing, so DeleteFileW
        // would fail on it.
        file.reset();
        DeleteFileW(temp.c_str());
        return false;
      }
      done += n;
    }
  }
  // The handle is closed by the inner scope before the move, which overwrites the old file and
  // returns only once written through.
  return MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

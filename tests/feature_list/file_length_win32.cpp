/*
 * Sets a length by opening the file with no sharing, moving the pointer to size and calling
 * SetEndOfFile. Reads a length by joining the high and low 32-bit halves from
 * GetFileAttributesExW, bypassing std::filesystem entirely.
 */
#include "tests/feature_list/file_length.h"

#include <windows.h>

#include "support/win32_handles.h"

bool SetFileLength(const std::filesystem::path& path, std::uint64_t size) {
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get());
}

std::uint64_t FileLength(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return UINT64_MAX;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

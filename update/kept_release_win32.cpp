#include "update/kept_release_win32.h"

#include <windows.h>

#include <string>

#include "support/win32_text.h"
#include "support/win32_handles.h"
#include "update/bulletin.h"

Text KeptReleaseFileName() { return Utf8ToGbk("发布序号.txt"); }

uint64_t ReadKeptRelease(const Text& path) {
  UniqueFileHandle file(CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return 0;
  char bytes[32] = {};
  DWORD read = 0;
  if (!ReadFile(file.get(), bytes, sizeof bytes - 1, &read, nullptr)) return 0;
  uint64_t number = 0;
  return ParseDecimal(Text(bytes, read), number) ? number : 0;
}

bool WriteKeptRelease(const Text& path, uint64_t number) {
  const std::wstring target = ToWide(path);
  const std::wstring aside = target + L".new";
  const std::string digits = std::to_string(number);
  {
    UniqueFileHandle file(
        CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    if (!WriteFile(file.get(), digits.data(), static_cast<DWORD>(digits.size()), &written, nullptr) ||
        written != digits.size() || !FlushFileBuffers(file.get())) {
      file.reset();
      DeleteFileW(aside.c_str());
      return false;
    }
  }
  if (!MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(aside.c_str());
    return false;
  }
  return true;
}

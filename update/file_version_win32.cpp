/*
 * Reads a program file's version resource into memory and returns its FileVersion string, taken
 * from the string table named by the resource's first translation entry and converted from UTF-16
 * to GBK text.
 */
#include "update/file_version_win32.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "support/text.h"
#include "support/win32_text.h"

Text FileVersionText(const FilePath& path) {
  const std::wstring widePath = ToWide(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(widePath.c_str(), &ignored);
  // A size of 0 means the file has no version resource or could not be read, and the result is
  // then empty.
  if (size == 0) return {};
  std::string block(size, '\0');
  if (!GetFileVersionInfoW(widePath.c_str(), 0, size, block.data())) return {};

  struct Translation {
    WORD language;
    WORD codePage;
  };
  // This pair is kept when the translation table is absent or shorter than one entry.
  Translation first{0x0409, 0x04E4};
  Translation* table = nullptr;
  UINT tableBytes = 0;
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&table),
                     &tableBytes) &&
      table && tableBytes >= sizeof(Translation)) {
    first = table[0];
  }
  wchar_t key[64];
  // Each WORD prints as four lower-case hex digits, so the fallback pair names the table 040904e4.
  swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", first.language, first.codePage);
  wchar_t* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), key, reinterpret_cast<void**>(&value), &length) || !value) {
    return {};
  }
  std::wstring text(value, length);
  // The length may or may not count the terminator.
  text.resize(wcsnlen(text.c_str(), text.size()));
  return Utf16ToGbk(std::u16string(text.begin(), text.end()));
}

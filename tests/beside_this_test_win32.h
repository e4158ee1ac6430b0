// Windows tests start real programs built beside the test program itself.
#pragma once
#include <windows.h>

#include <string>

#include "support/text.h"

// The full path of `stem`.exe in the folder of the running test program.
inline std::wstring ProgramBesideThisTest(const std::string& stem) {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  const std::u16string wideStem = Utf8ToUtf16(stem);
  return path.substr(0, path.find_last_of(L"\\/") + 1) +
         std::wstring(wideStem.begin(), wideStem.end()) + L".exe";
}

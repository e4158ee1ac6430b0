#include <windows.h>

#include "support/text.h"
#include "tests/feature_list/run_program.h"

int RunHelperProgram(const std::string& stem, const std::vector<std::string>& args) {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  std::u16string stemWide = Utf8ToUtf16(stem);
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + std::wstring(stemWide.begin(), stemWide.end()) + L".exe";
  std::wstring commandLine = L"\"" + path + L"\"";
  for (const std::string& a : args) {
    std::u16string wide = Utf8ToUtf16(a);
    commandLine += L" \"" + std::wstring(wide.begin(), wide.end()) + L"\"";
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    return -1;
  }
  CloseHandle(pi.hThread);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

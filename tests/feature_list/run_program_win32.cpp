#include <windows.h>

#include "support/text.h"
#include "support/win32_handles.h"
#include "tests/beside_this_test_win32.h"
#include "tests/feature_list/run_program.h"

int RunHelperProgram(const std::string& stem, const std::vector<std::string>& args) {
  const std::wstring path = ProgramBesideThisTest(stem);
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
  UniqueHandle thread(pi.hThread);
  UniqueHandle process(pi.hProcess);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.get(), 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.get(), &code);
  return static_cast<int>(code);
}

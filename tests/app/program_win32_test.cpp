// Starts the real Quelmar.exe (beside this test program) and talks to its windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/win32_text.h"
#include "support/win32_handles.h"
#include "tests/gbk_literal.h"

namespace {

std::wstring ProgramBesideThisTest(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1) + name;
}

struct StartedProcess {
  UniqueHandle process;
  UniqueHandle thread;
  DWORD id = 0;
};

StartedProcess Start(const std::wstring& exe) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::wstring commandLine = L"\"" + exe + L"\"";
  StartedProcess started;
  if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &si, &pi)) {
    started.process.reset(pi.hProcess);
    started.thread.reset(pi.hThread);
    started.id = pi.dwProcessId;
  }
  return started;
}

HWND WaitForWindowOf(DWORD processId, const std::wstring& title, DWORD timeoutMs) {
  for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
    HWND found = nullptr;
    while ((found = FindWindowExW(nullptr, found, nullptr, title.c_str())) != nullptr) {
      DWORD owner = 0;
      GetWindowThreadProcessId(found, &owner);
      if (owner == processId) return found;
    }
    Sleep(50);
  }
  return nullptr;
}

TEST(Program, StartWindowOpensAndItsCloseBoxEndsTheProgramWithZero) {
  StartedProcess program = Start(ProgramBesideThisTest(L"Quelmar.exe"));
  ASSERT_TRUE(program.process) << "cannot start Quelmar.exe";
  HWND start = WaitForWindowOf(program.id, ToWide(G("Quelmar首页")), 20000);
  ASSERT_NE(start, nullptr) << "no start window";

  RECT rect{};
  GetWindowRect(start, &rect);
  EXPECT_EQ(rect.left, 50);
  EXPECT_EQ(rect.top, 50);
  EXPECT_EQ(rect.right - rect.left, 326);
  EXPECT_EQ(rect.bottom - rect.top, 249);
  EXPECT_TRUE(IsWindowVisible(start));

  // The user's close box.
  PostMessageW(start, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_EQ(WaitForSingleObject(program.process.get(), 20000), WAIT_OBJECT_0);
  DWORD exitCode = 1234;
  GetExitCodeProcess(program.process.get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
}

}  // namespace

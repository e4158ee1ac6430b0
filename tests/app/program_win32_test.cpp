// Starts the real Quelmar.exe (beside this test program) and talks to its windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/win32_text.h"
#include "support/win32_handles.h"
#include "tests/beside_this_test_win32.h"
#include "tests/gbk_literal.h"

namespace {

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
      // Found once it is shown: the window exists a moment before it becomes visible.
      if (owner == processId && IsWindowVisible(found)) return found;
    }
    Sleep(50);
  }
  return nullptr;
}

TEST(Program, StartWindowOpensAndItsCloseBoxEndsTheProgramWithZero) {
  StartedProcess program = Start(ProgramBesideThisTest("Quelmar"));
  ASSERT_TRUE(program.process) << "cannot start Quelmar.exe";
  HWND start = WaitForWindowOf(program.id, ToWide(G("Quelmar首页")), 20000);
  ASSERT_NE(start, nullptr) << "no start window";

  RECT rect{};
  GetWindowRect(start, &rect);
  EXPECT_EQ(rect.left, 50);
  EXPECT_EQ(rect.top, 50);
  EXPECT_EQ(rect.right - rect.left, 326);
  EXPECT_EQ(rect.bottom - rect.top, 249);

  // No update server answers here: the check says so in a box owned by the start window,
  // which keeps the window disabled (its close box with it) until the user answers.
  HWND box = WaitForWindowOf(program.id, ToWide(G("网络未连接")), 20000);
  ASSERT_NE(box, nullptr) << "no box from the update check";
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  for (int waited = 0; waited < 10000 && !IsWindowEnabled(start); waited += 50) Sleep(50);
  ASSERT_TRUE(IsWindowEnabled(start));

  // The user's close box.
  PostMessageW(start, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_EQ(WaitForSingleObject(program.process.get(), 20000), WAIT_OBJECT_0);
  DWORD exitCode = 1234;
  GetExitCodeProcess(program.process.get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
}

}  // namespace

namespace {

TEST(Program, VersionResourceAndManifest) {
  std::wstring exe = ProgramBesideThisTest("Quelmar");
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));
  wchar_t* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\080404b0\\FileVersion",
                             reinterpret_cast<void**>(&value), &length));
  EXPECT_EQ(std::wstring(value), L"1.1.3.0");

  HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr);
  HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  std::string manifest(static_cast<const char*>(LockResource(LoadResource(image, found))),
                       SizeofResource(image, found));
  FreeLibrary(image);
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(manifest.find("asInvoker"), std::string::npos);
  EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
  EXPECT_NE(manifest.find("8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"), std::string::npos);  // Windows 10/11
  // The program's own identity names the processor it was built for.
#ifdef _WIN64
  EXPECT_NE(manifest.find("name=\"Quelmar\" version=\"1.1.3.0\" processorArchitecture=\"amd64\""), std::string::npos);
#else
  EXPECT_NE(manifest.find("name=\"Quelmar\" version=\"1.1.3.0\" processorArchitecture=\"x86\""), std::string::npos);
#endif
}

}  // namespace

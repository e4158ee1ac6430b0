/*
 * Starts a helper program with CreateProcessW and waits up to 60 seconds for it, terminating it
 * after that. Only the process handle is kept. Wait closes it after storing the exit code, so a
 * later Wait, and the destructor's, return the stored code.
 */
#include <windows.h>

#include "support/text.h"
#include "support/win32_handles.h"
#include "tests/beside_this_test_win32.h"
#include "tests/feature_list/run_program.h"

bool HelperProgramExists(const std::string& stem) {
  return GetFileAttributesW(ProgramBesideThisTest(stem).c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct HelperProgram::Impl {
  UniqueHandle process;
  int exitCode = -1;
};

HelperProgram::HelperProgram(const std::string& stem, const std::vector<std::string>& args)
    : impl_(std::make_unique<Impl>()) {
  const std::wstring path = ProgramBesideThisTest(stem);
  std::wstring commandLine = L"\"" + path + L"\"";
  for (const std::string& a : args) {
    std::u16string wide = Utf8ToUtf16(a);
    // Each argument goes in double quotes, so its spaces stay inside it; UTF-16 units copy
    // straight into wchar_t, which is 16 bits on Windows.
    commandLine += L" \"" + std::wstring(wide.begin(), wide.end()) + L"\"";
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, hence the non-const buffer. On failure process
  // stays empty: Started is false and Wait returns -1.
  if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    return;
  }
  // The thread handle is never used; wrapping it closes it when the constructor returns.
  UniqueHandle thread(pi.hThread);
  impl_->process.reset(pi.hProcess);
}

HelperProgram::~HelperProgram() { Wait(); }

bool HelperProgram::Started() const { return static_cast<bool>(impl_->process); }

int HelperProgram::Wait() {
  if (!impl_->process) return impl_->exitCode;
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(impl_->process.get(), 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(impl_->process.get(), &code);
  } else {
    // After a timeout, code keeps its starting value, so Wait returns -1.
    TerminateProcess(impl_->process.get(), static_cast<UINT>(-1));
    WaitForSingleObject(impl_->process.get(), 5000);
  }
  impl_->process.reset();
  return impl_->exitCode = static_cast<int>(code);
}

int RunHelperProgram(const std::string& stem, const std::vector<std::string>& args) {
  return HelperProgram(stem, args).Wait();
}

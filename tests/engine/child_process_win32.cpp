/*
 * Provides the same child-process interface on Windows. It uses anonymous pipes whose child ends
 * are inheritable, a command line of quoted UTF-16 arguments, and CreateProcessW tried up to three
 * times. Handles sit in owning wrappers, so each early return releases them. Finish closes the
 * input, waits up to five seconds, terminates the child otherwise, and then drops the process
 * handle. ReadLine strips a trailing carriage return, so lines read the same as on Linux.
 */
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/engine/child_process.h"
#include "support/text.h"
#include "support/win32_handles.h"
#include "tests/beside_this_test_win32.h"

namespace {
std::wstring Wide(const std::string& utf8) {
  const std::u16string u = Utf8ToUtf16(utf8);
  // Copies the UTF-16 code units one by one into wchar_t, which is 16 bits on Windows.
  return std::wstring(u.begin(), u.end());
}

// Quotes keep an argument containing spaces as one argument.
std::wstring Quote(const std::string& arg) { return L"\"" + Wide(arg) + L"\""; }
}  // namespace

std::string HelperProgramPath(const std::string& stem) {
  const std::wstring path = ProgramBesideThisTest(stem);
  return Utf16ToUtf8(std::u16string(path.begin(), path.end()));
}

struct ChildProcess::Impl {
  UniqueHandle process;
  DWORD pid = 0;
  UniqueHandle toChild;
  UniqueHandle fromChild;
  std::string pending;
  int exitStatus = -1;
  bool waited = false;
  std::string startError;
};

std::string ReadWholeFile(const std::string& path) {
  // FILE_SHARE_WRITE lets this read a file that another handle still holds open for writing, such
  // as a child's error file.
  UniqueFileHandle file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  std::string content;
  if (!file) return content;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
  return content;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& errorFile)
    : impl_(std::make_unique<Impl>()) {
  // Both pipes are created inheritable; the parent's ends are made non-inheritable just below.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  UniqueHandle childIn, childOut;
  if (!CreatePipe(childIn.put(), impl_->toChild.put(), &inherit, 0) ||
      !CreatePipe(impl_->fromChild.put(), childOut.put(), &inherit, 0)) {
    impl_->startError = "CreatePipe failed with error " + std::to_string(GetLastError());
    return;
  }
  // Without this the child would hold copies of the parent's ends. Closing toChild would then
  // never end its input, and reads from fromChild would never see the end.
  SetHandleInformation(impl_->toChild.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(impl_->fromChild.get(), HANDLE_FLAG_INHERIT, 0);
  std::wstring commandLine = Quote(program);
  for (const std::string& a : args) commandLine += L" " + Quote(a);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childIn.get();
  startup.hStdOutput = childOut.get();
  // By default the child shares the test's standard error.
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  UniqueFileHandle childErr;
  if (!errorFile.empty()) {
    // Created with the inheritable attributes so the child can use the handle; CREATE_ALWAYS
    // replaces an existing file.
    childErr = UniqueFileHandle(CreateFileW(Wide(errorFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                            CREATE_ALWAYS, 0, nullptr));
    if (childErr) startup.hStdError = childErr.get();
  }
  PROCESS_INFORMATION info{};
  const std::wstring path = Wide(program);
  // Under Wine, on a loaded machine, a start now and then (about one in a thousand here)
  // fails at once, where the same start a moment later succeeds. A test is about the
  // program started, not about that, so a failed start is tried twice more; each failure
  // is said on stderr, and three in a row fail the test.
  for (int attempt = 1;; ++attempt) {
    // TRUE passes the inheritable handles to the child. CreateProcessW needs a writable
    // command-line buffer, hence data() on a local string.
    if (CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &info)) {
      break;
    }
    const std::string error = "CreateProcessW failed with error " + std::to_string(GetLastError());
    std::fprintf(stderr, "[child process] start %d of %s: %s\n", attempt, program.c_str(), error.c_str());
    if (attempt == 3) {
      impl_->startError = error;
      return;
    }
    Sleep(200);
  }
  // Held only so that the thread handle is closed.
  UniqueHandle thread(info.hThread);
  impl_->process.reset(info.hProcess);
  // childIn and childOut close on return, leaving the child with the only copies of those ends.
  impl_->pid = info.dwProcessId;
}

ChildProcess::~ChildProcess() { Finish(); }

int ChildProcess::Finish() {
  impl_->toChild.reset();
  if (!impl_->process.get() || impl_->waited) return impl_->exitStatus;
  // On a timeout the child is terminated and exitStatus stays -1.
  if (WaitForSingleObject(impl_->process.get(), 5000) != WAIT_OBJECT_0) {
    TerminateProcess(impl_->process.get(), 1);
    WaitForSingleObject(impl_->process.get(), 5000);
  } else {
    DWORD code = 0;
    if (GetExitCodeProcess(impl_->process.get(), &code)) impl_->exitStatus = static_cast<int>(code);
  }
  impl_->waited = true;
  impl_->process.reset();  // a handle kept open would keep the ended process openable
  return impl_->exitStatus;
}

bool ChildProcess::Started() const { return impl_->pid != 0; }

std::string ChildProcess::StartError() const { return impl_->startError; }

uint32_t ChildProcess::Pid() const { return impl_->pid; }

bool ChildProcess::WriteLine(const std::string& line) {
  const std::string data = line + "\n";
  DWORD written = 0;
  // A single WriteFile call is made, and a short write counts as failure.
  return WriteFile(impl_->toChild.get(), data.data(), static_cast<DWORD>(data.size()), &written,
                   nullptr) &&
         written == data.size();
}

void ChildProcess::CloseOutput() { impl_->fromChild.reset(); }

bool ChildProcess::ReadLine(std::string& line) {
  for (;;) {
    const size_t end = impl_->pending.find('\n');
    if (end != std::string::npos) {
      line = impl_->pending.substr(0, end);
      // Drops the carriage return of a CRLF line ending.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      impl_->pending.erase(0, end + 1);
      return true;
    }
    char buffer[4096];
    DWORD n = 0;
    if (!ReadFile(impl_->fromChild.get(), buffer, sizeof buffer, &n, nullptr) || n == 0) return false;
    impl_->pending.append(buffer, n);
  }
}

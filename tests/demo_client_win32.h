// The demo client as the Windows tests start and end it: a real process beside the test
// program, a fresh folder for its report file, and the reading of that file. Header-only,
// since each test folder builds into a program of its own.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client/client_commands.h"
#include "client/client_host_win32.h"
#include "client/client_place.h"
#include "client/discovery_win32.h"
#include "client/started_client_win32.h"
#include "support/text.h"
#include "support/win32_handles.h"
#include "tests/beside_this_test_win32.h"

// Port 727 is the client's fixed port. Inside the tests' private network namespace it is
// this run's alone; where none could be made (QUELMAR_NO_NETNS=1) another run on the same
// machine may hold it, so there each test program moves the client's port to a free port
// of its own: its own code uses it (UseClientPortForTests), and the demo clients and the
// program's test build that it starts read it from QUELMAR_CLIENT_PORT.
inline bool ClientPortMoved() {
  const char* noNamespace = std::getenv("QUELMAR_NO_NETNS");
  return noNamespace && std::string(noNamespace) == "1";
}

// A TCP port that nothing listens on now.
inline unsigned short FreeTcpPort() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  int length = sizeof address;
  unsigned short port = 0;
  if (probe != INVALID_SOCKET && bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (probe != INVALID_SOCKET) closesocket(probe);
  return port;
}

// Moves the client's port where it must be moved; the port in use. Each test program that
// starts clients calls it once, from a static initialiser of its fixture, before any test.
inline unsigned short ChooseTestClientPort() {
  if (!ClientPortMoved()) return ClientPort();
  const unsigned short port = FreeTcpPort();
  if (port == 0) return ClientPort();
  UseClientPortForTests(port);
  SetEnvironmentVariableW(L"QUELMAR_CLIENT_PORT", std::to_wstring(port).c_str());
  return port;
}

// The demo client beside the test program.
inline std::wstring DemoClientPath() { return ProgramBesideThisTest(Utf16ToUtf8(u"Varneth3内嵌")); }

// A fresh, empty folder under the temporary folder.
inline std::wstring FreshTempFolder(const std::wstring& stem) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  static int counter = 0;
  // Wine's process ids are small and come back in the next run: the tick count keeps an
  // earlier run's report out.
  const std::wstring folder = std::wstring(temp) + stem + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                              std::to_wstring(GetTickCount64()) + L"_" + std::to_wstring(++counter);
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

// The whole report file as it is now; empty when it cannot be opened. The client keeps
// writing it, so it is opened shared.
inline std::string ReadReportFile(const std::wstring& path) {
  std::string text;
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return text;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  return text;
}

// The number of the report in the file ("sequence N", counted by the client from 1 at each
// write); 0 when there is none yet.
inline unsigned long long ReportSequence(const std::wstring& path) {
  const std::string text = ReadReportFile(path);
  if (text.rfind("sequence ", 0) != 0) return 0;
  return std::strtoull(text.c_str() + 9, nullptr, 10);
}

// The demo client's report: "key rest-of-line" lines; `commands` keeps every command line.
struct DemoReport {
  std::map<std::string, std::string> fields;
  std::vector<std::string> commands;
  bool complete = false;
  // A "value KEY …" line; "<missing>" when there is none.
  std::string Value(const std::string& key) const {
    const auto found = fields.find("value " + key);
    return found == fields.end() ? std::string("<missing>") : found->second;
  }
  // A counter line ("refreshes 2", "write_backs 1"); -1 when there is none.
  long long Number(const std::string& key) const {
    const auto found = fields.find(key);
    return found == fields.end() ? -1 : std::strtoll(found->second.c_str(), nullptr, 10);
  }
  uint32_t Pid() const { return Number("pid") < 0 ? 0 : static_cast<uint32_t>(Number("pid")); }
  HWND Window() const {
    const auto found = fields.find("window");
    return found == fields.end()
               ? nullptr
               : reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(found->second.c_str(), nullptr, 10)));
  }
  // The report's number (ReportSequence).
  unsigned long long Sequence() const {
    const auto found = fields.find("sequence");
    return found == fields.end() ? 0 : std::strtoull(found->second.c_str(), nullptr, 10);
  }
};

inline DemoReport ReadDemoReport(const std::wstring& path) {
  DemoReport report;
  std::istringstream lines(ReadReportFile(path));
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "end") report.complete = true;
    if (line.rfind("command ", 0) == 0) report.commands.push_back(line.substr(8));
    // "value KEY rest" is keyed by "value KEY", everything else by its first word
    size_t cut = line.find(' ');
    if (line.rfind("value ", 0) == 0) cut = line.find(' ', 6);
    if (cut == std::string::npos) {
      report.fields[line] = "";
    } else {
      report.fields[line.substr(0, cut)] = line.substr(cut + 1);
    }
  }
  return report;
}

// A demo client started directly (not through the helper's code), killed at the end.
class DemoClientProcess {
 public:
  DemoClientProcess(const std::wstring& exe, const std::vector<std::wstring>& args) {
    std::wstring commandLine = L"\"" + exe + L"\"";
    for (const std::wstring& a : args) commandLine += L" \"" + a + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
      return;
    }
    UniqueHandle thread(info.hThread);
    process_.reset(info.hProcess);
    id_ = info.dwProcessId;
  }
  ~DemoClientProcess() {
    if (!process_) return;
    TerminateProcess(process_.get(), 0);
    WaitForSingleObject(process_.get(), 10000);
  }
  DemoClientProcess(const DemoClientProcess&) = delete;
  DemoClientProcess& operator=(const DemoClientProcess&) = delete;

  bool Started() const { return static_cast<bool>(process_); }
  uint32_t Pid() const { return id_; }
  HANDLE Handle() const { return process_.get(); }
  // The process as the program's own start hands it to the host (a handle of its own).
  StartedClient Handover() const { return process_ ? StartedClient(Duplicate()) : StartedClient(); }

 private:
  HANDLE Duplicate() const {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), process_.get(), GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return copy;
  }
  UniqueHandle process_;
  uint32_t id_ = 0;
};

// Kills every client process still running in this Wine session (all started by these
// tests) and waits for each to end.
inline void EndEveryDemoClient() {
  for (int round = 0; round < 10; ++round) {
    const uint32_t id = FindProcessByName(ClientExeName(), false);
    if (!id) return;
    KillProcess(id);
    WaitForProcessEnd(id, 10000);
  }
}

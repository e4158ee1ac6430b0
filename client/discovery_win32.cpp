// The wide API throughout: names and titles come back as UTF-16 and are turned into GBK
// here, so the Chinese file name and title are found whatever the system's ANSI code page.
#include "client/discovery_win32.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <string>

#include "support/win32_text.h"
#include "client/client_place.h"
#include "client/gbk_match.h"
#include "engine/delay.h"
#include "engine/message_pump.h"
#include "support/win32_handles.h"

namespace {

// Walks a snapshot taken with `flags`; the id of the first entry whose file name equals `name`.
uint32_t FirstProcessNamed(DWORD flags, const Text& name, bool caseSensitive) {
  UniqueFileHandle snapshot(CreateToolhelp32Snapshot(flags, 0));
  if (!snapshot) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (SameFileName(FromWide(entry.szExeFile), name, caseSensitive)) return entry.th32ProcessID;
  }
  return 0;
}

}  // namespace

uint32_t FindProcessByName(const Text& name, bool caseSensitive) {
  return FirstProcessNamed(TH32CS_SNAPPROCESS, name, caseSensitive);
}

bool ProcessExists(const Text& name) { return FirstProcessNamed(TH32CS_SNAPALL, name, false) != 0; }

bool KillProcess(uint32_t processId) {
  UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, processId));
  return process && TerminateProcess(process.get(), 0) == TRUE;
}

HWND FindProcessWindow(uint32_t processId, const std::optional<Text>& titlePart,
                       const std::optional<Text>& classPart, std::optional<int64_t> timeoutMs,
                       bool visibleOnly) {
  const int64_t limit = timeoutMs && *timeoutMs != -1 ? *timeoutMs : kWindowSearchLimitMs;
  const ULONGLONG start = GetTickCount64();
  // A process that has ended shows no window any more: the search ends with it. A process
  // that is not there at all ends it at once; one that cannot be watched is searched for
  // until the limit, as before.
  UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  if (!process && GetLastError() == ERROR_INVALID_PARAMETER) return nullptr;
  HWND window = nullptr;
  for (;;) {
    window = FindWindowExW(nullptr, window, nullptr, nullptr);
    if (!window) {
      // The limit is looked at once each pass is through, so a limit of 0 is one look.
      if (static_cast<int64_t>(GetTickCount64() - start) >= limit) return nullptr;
      if (process && WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) return nullptr;
      // The end of the list: the next pass starts at the first window again. A short wait
      // here keeps a long search from spinning the processor; messages are handled meanwhile.
      DelayWithMessages(10);
      continue;
    }
    if (!IsWindow(window)) {
      ProcessPendingMessages();
      continue;
    }
    if (visibleOnly && !IsWindowVisible(window)) continue;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != processId) {
      ProcessPendingMessages();
      continue;
    }
    std::wstring title(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
    wchar_t className[50] = {};
    GetClassNameW(window, className, 50);
    const bool titleFits = !titlePart || ContainsAtCharacterStart(FromWide(title), *titlePart);
    const bool classFits = !classPart || ContainsAtCharacterStart(FromWide(className), *classPart);
    return titleFits && classFits ? window : nullptr;
  }
}

StartedClient StartClient(const FilePath& path) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  const std::wstring widePath = ToWide(path);
  std::wstring commandLine = widePath;  // unquoted, as the client expects
  if (!CreateProcessW(widePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return {};
  }
  UniqueHandle thread(info.hThread);
  StartedClient client(info.hProcess);
  WaitForInputIdle(client.Handle(), 1000);
  return client;
}

FilePath DocumentsFolderPath() {
  wchar_t path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, CSIDL_PERSONAL, FALSE)) return {};
  return PathFromWide(path);
}

FilePath DataFolderPath() { return DataFolderIn(DocumentsFolderPath()); }

FilePath ClientProgramPath() { return ClientProgramPathIn(DocumentsFolderPath()); }

// What the client hosting tests share: the demo client started as a real process and read
// back through its report file, a host window of the tests' own standing in for the main
// window, and the clean-up of every client a test started.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/win32_handles.h"
#include "support/win32_text.h"
#include "tests/demo_client_win32.h"
#include "tests/gbk_literal.h"
#include "tests/window_thread_win32.h"

// Reads the report until `ready` holds or timeoutMs passes, handling this thread's window
// messages meanwhile; the last report read.
DemoReport WaitForDemoReport(const std::wstring& path, const std::function<bool(const DemoReport&)>& ready,
                             int timeoutMs = 10000);

// The first report the client began after this call, waited for like WaitForDemoReport:
// what it holds includes whatever reached the client before the call. The report that is
// being written at the call may have been begun before it, so the one after it counts.
// For "nothing arrived" checks, which a report read at once could pass too early. An empty
// report (not complete) when none came within the time.
DemoReport DemoReportBegunAfterNow(const std::wstring& path, int timeoutMs = 10000);

// The visible window with this exact title owned by the process, waited for.
HWND WaitForVisibleWindow(uint32_t processId, const std::wstring& title, int timeoutMs);

// A top-level window of the test's own, the size of the main window at creation, at (40, 30).
class HostWindow {
 public:
  HostWindow();
  ~HostWindow();
  HWND Handle() const { return window_; }
  // Runs on the host's thread when a posted kRunTask message arrives.
  void PostTask(std::function<void()> task);
  // The host's client area origin on the screen.
  POINT ClientOrigin() const;
  int Width() const;

 private:
  HWND window_ = nullptr;
};

// Handles this thread's window messages for about `ms` milliseconds.
void PumpFor(int ms);

// Watches for the message box of this process titled 信息：, keeps its text and presses OK.
class MessageBoxWatcher {
 public:
  MessageBoxWatcher() : thread_(CreateThread(nullptr, 0, Run, this, 0, nullptr)) {}
  ~MessageBoxWatcher() {
    stop_ = true;
    WaitForSingleObject(thread_.get(), 10000);
  }
  std::wstring Text() const { return text_; }
  int Seen() const { return seen_; }

 private:
  // The shown box of this process with the title; nullptr when there is none.
  static HWND ShownBox(const std::wstring& title) {
    HWND box = nullptr;
    while ((box = FindWindowExW(nullptr, box, L"#32770", title.c_str())) != nullptr) {
      DWORD owner = 0;
      GetWindowThreadProcessId(box, &owner);
      if (owner == GetCurrentProcessId() && IsWindowVisible(box)) return box;
    }
    return nullptr;
  }
  static DWORD WINAPI Run(void* self) {
    auto* w = static_cast<MessageBoxWatcher*>(self);
    const std::wstring title = ToWide(G("信息："));
    while (!w->stop_) {
      const HWND box = ShownBox(title);
      // Read once the box's thread has finished making it.
      if (!box || !WindowThreadCaughtUp(box)) {
        Sleep(50);
        continue;
      }
      wchar_t text[2048] = {};
      GetDlgItemTextW(box, 0xFFFF, text, 2048);
      w->text_ = text;
      ++w->seen_;
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      // Counted once: the next look comes after this box has gone.
      while (!w->stop_ && IsWindow(box) && IsWindowVisible(box)) Sleep(20);
    }
    return 0;
  }
  std::atomic<bool> stop_{false};
  std::wstring text_;
  std::atomic<int> seen_{0};
  UniqueHandle thread_;
};

/*
 * Helpers the client tests share: polling the demo client's report file and the window list, and a
 * top-level host window that runs posted tasks on the thread that created it. Every wait loops on
 * GetTickCount64 and calls PumpFor between looks, so windows of the waiting thread, such as a
 * HostWindow, keep handling messages while a test waits. A HostWindow task travels as a
 * heap-allocated std::function pointer in a private message, and HostProc runs it and then frees
 * it.
 */
#include "tests/client/client_fixture_win32.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/win32_text.h"
#include "client/client_place.h"
#include "client/discovery_win32.h"
#include "client/client_host_win32.h"
#include "engine/message_pump.h"

// The client's port of this test program (see ChooseTestClientPort), set before any test.
const unsigned short kClientPortOfTheseTests = ChooseTestClientPort();

DemoReport WaitForDemoReport(const std::wstring& path, const std::function<bool(const DemoReport&)>& ready,
                             int timeoutMs) {
  const ULONGLONG start = GetTickCount64();
  DemoReport report;
  for (;;) {
    report = ReadDemoReport(path);
    // Only a complete report is offered to ready, so a half-written file is never judged.
    if (report.complete && ready(report)) return report;
    // On timeout the last report read is returned even if it is not ready, so callers check its
    // fields themselves.
    if (GetTickCount64() - start > static_cast<ULONGLONG>(timeoutMs)) return report;
    PumpFor(50);
  }
}

DemoReport DemoReportBegunAfterNow(const std::wstring& path, int timeoutMs) {
  // With now = 5, report 6 may have begun before this call, so 7 is the first report surely begun
  // after it; anything less is discarded as an empty DemoReport.
  const unsigned long long now = ReportSequence(path);
  DemoReport report = WaitForDemoReport(path, [&](const DemoReport& r) { return r.Sequence() >= now + 2; }, timeoutMs);
  return report.Sequence() >= now + 2 ? report : DemoReport{};
}

HWND WaitForVisibleWindow(uint32_t processId, const std::wstring& title, int timeoutMs) {
  const ULONGLONG start = GetTickCount64();
  while (GetTickCount64() - start < static_cast<ULONGLONG>(timeoutMs)) {
    HWND found = nullptr;
    // Walks the top-level windows whose title matches exactly, continuing after the previous
    // match, and keeps only one that is visible and owned by processId.
    while ((found = FindWindowExW(nullptr, found, nullptr, title.c_str())) != nullptr) {
      DWORD owner = 0;
      GetWindowThreadProcessId(found, &owner);
      if (owner == processId && IsWindowVisible(found)) return found;
    }
    PumpFor(50);
  }
  return nullptr;
}

namespace {

constexpr UINT kRunTask = WM_APP + 7;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunTask) {
    // lParam carries a std::function that PostTask allocated; ownership comes with the message, so
    // it is run once and deleted here.
    auto* task = reinterpret_cast<std::function<void()>*>(lParam);
    (*task)();
    delete task;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HostWindow::HostWindow() {
  // The function-local static registers the class once per process. If registration failed, every
  // HostWindow keeps a null window_.
  static const bool registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = HostProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"QuelmarTestHost";
    return RegisterClassW(&windowClass) != 0;
  }();
  if (!registered) return;
  // The title goes from UTF-8 to GBK and then to a wide string.
  const std::wstring title = ToWide(Utf8ToGbk("Quelmar 测试宿主窗口"));
  window_ = CreateWindowExW(0, L"QuelmarTestHost", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30,
                            kShapeRight + kMainWidthCreateExtra, 640, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Pumping for 100 ms lets the new window handle its creation and first paint messages before the
  // test goes on.
  PumpFor(100);
}

HostWindow::~HostWindow() {
  if (window_) DestroyWindow(window_);
  // Pumping after DestroyWindow lets the destruction messages be handled before the next test.
  PumpFor(50);
}

void HostWindow::PostTask(std::function<void()> task) {
  PostMessageW(window_, kRunTask, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(task))));
}

POINT HostWindow::ClientOrigin() const {
  POINT origin{0, 0};
  // Converting the client point (0, 0) gives the screen position of the client area's top-left
  // corner.
  ClientToScreen(window_, &origin);
  return origin;
}

int HostWindow::Width() const {
  RECT rect{};
  GetWindowRect(window_, &rect);
  return rect.right - rect.left;
}

void PumpFor(int ms) {
  const ULONGLONG start = GetTickCount64();
  do {
    // Waits at most 10 ms, returning early when input arrives, then handles what is queued. The
    // do-while runs at least once, even when ms is 0.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    PumpThreadMessages();
  } while (GetTickCount64() - start < static_cast<ULONGLONG>(ms));
}


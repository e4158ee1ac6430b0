// The demo updater "Quelmar更新程序.exe": what the helper starts when it hands over to its
// updater, shipped in the demo site's gxcx.zip. It only shows a small window saying that it
// ran and, for the tests, writes a report: its process id, its command line and its folder.
//
// Options: --report FILE (else the file named by QUELMAR_DEMO_UPDATER_REPORT, if set);
// --close-after MS (else QUELMAR_DEMO_UPDATER_CLOSE_MS) closes the window after MS ms.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>

#include "demo/report_file_win32.h"
#include "support/text.h"

namespace {

constexpr UINT_PTR kCloseTimer = 1;

std::wstring Wide(const char16_t* text) { return std::wstring(text, text + std::char_traits<char16_t>::length(text)); }

std::wstring Environment(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

// Written aside and moved over the report, so a reader never sees half a report.
void WriteReport(const std::wstring& path) {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring selfPath(self, n);
  const std::wstring commandLine = GetCommandLineW();
  auto utf8 = [](const std::wstring& w) { return Utf16ToUtf8(std::u16string(w.begin(), w.end())); };
  const std::string text = "pid " + std::to_string(GetCurrentProcessId()) + "\nprogram " + utf8(selfPath) +
                           "\ncommand_line " + utf8(commandLine) + "\nran\n";
  WriteReportFile(path, text);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT area;
      GetClientRect(window, &area);
      const std::wstring text = Wide(u"更新程序已运行。这是演示用的更新程序，它不做任何更新。");
      DrawTextW(dc, text.c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_TIMER:
      if (wParam == kCloseTimer) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  std::wstring reportPath = Environment(L"QUELMAR_DEMO_UPDATER_REPORT");
  std::wstring closeAfter = Environment(L"QUELMAR_DEMO_UPDATER_CLOSE_MS");
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 1; argv != nullptr && i + 1 < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--report") reportPath = argv[++i];
    else if (arg == L"--close-after") closeAfter = argv[++i];
  }
  if (argv != nullptr) LocalFree(argv);

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = L"QuelmarDemoUpdater";
  RegisterClassW(&windowClass);
  const std::wstring title = Wide(u"Quelmar更新程序");
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, title.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                CW_USEDEFAULT, CW_USEDEFAULT, 460, 140, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);
  if (!reportPath.empty()) WriteReport(reportPath);
  if (!closeAfter.empty()) SetTimer(window, kCloseTimer, static_cast<UINT>(_wtoi(closeAfter.c_str())), nullptr);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

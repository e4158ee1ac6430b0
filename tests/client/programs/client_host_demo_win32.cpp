// A host window standing in for the main window: starts the demo client hidden from the
// folder of this program, hosts it as the main window will (connect, discover, embed) and
// runs until its window is closed, then ends the client as the main window does. For
// screenshots and for trying the hosting by hand. Options: --mute-after-start sends 静音
// once the client is hosted; --close-after MS closes the window after MS milliseconds.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "client/client_record.h"
#include "support/win32_text.h"
#include "client/client_host_win32.h"
#include "client/client_place.h"
#include "client/discovery_win32.h"
#include "app/program_state.h"

namespace {

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT feature{0, 0, kShapeRight, 2000};
      FillRect(dc, &feature, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
      SetBkMode(dc, TRANSPARENT);
      const std::wstring text = ToWide(Utf8ToGbk("功能区（主窗口随后的版本提供）"));
      TextOutW(dc, 12, 12, text.c_str(), static_cast<int>(text.size()));
      EndPaint(window, &paint);
      return 0;
    }
    case WM_TIMER: DestroyWindow(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = HostProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  windowClass.lpszClassName = L"QuelmarHostDemo";
  RegisterClassW(&windowClass);
  const std::wstring title = ToWide(Utf8ToGbk("Quelmar 客户端宿主（测试窗口）"));
  HWND host = CreateWindowExW(0, windowClass.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                              kShapeRight + kMainWidthCreateExtra, 640, nullptr, nullptr, windowClass.hInstance, nullptr);
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self, n);
  folder = folder.substr(0, folder.find_last_of(L"\\/") + 1);
  const Text clientPath = FromWide(folder) + ClientExeName();
  ClientHost hosting(host, clientPath);
  hosting.HostAtCreation(StartClient(clientPath));
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mute-after-start") == 0) hosting.OnMuteClick();
    if (std::strcmp(argv[i], "--close-after") == 0 && i + 1 < argc) SetTimer(host, 1, std::atoi(argv[++i]), nullptr);
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  hosting.KillClient();
  return 0;
}

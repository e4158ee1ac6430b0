// Opens a small skinned window with a few of the system's controls, for a screenshot of the
// skin, and serves it for the given number of seconds (default 30).
//   skin_gallery.exe [SECONDS] [HUE]
#include <windows.h>

#include <cstdlib>
#include <initializer_list>

#include "support/skin_win32.h"

namespace {

LRESULT CALLBACK GalleryProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    // As the start window does: the skin is attached while the first window is created.
    const int hue = __argc > 2 ? std::atoi(__argv[2]) : 0;
    AttachSkin(SkinData(), SkinDataSize(), hue, 0);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND Control(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h) {
  HWND control = CreateWindowExW(cls[0] == L'E' || cls[0] == L'L' ? WS_EX_CLIENTEDGE : 0, cls, text,
                                 WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  return control;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  WNDCLASSW wc{};
  wc.lpfnWndProc = GalleryProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"QuelmarSkinGallery";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Skin", WS_OVERLAPPEDWINDOW, 20, 20, 360, 240, nullptr,
                                nullptr, wc.hInstance, nullptr);
  Control(window, L"STATIC", L"A label on the face colour", 0, 16, 16, 300, 20);
  Control(window, L"EDIT", L"An edit box", ES_AUTOHSCROLL, 16, 44, 200, 24);
  Control(window, L"BUTTON", L"A check box", BS_AUTOCHECKBOX, 16, 76, 200, 22);
  Control(window, L"BUTTON", L"Button", BS_PUSHBUTTON, 230, 44, 90, 26);
  HWND list = Control(window, L"LISTBOX", L"", WS_VSCROLL, 16, 106, 200, 80);
  for (const wchar_t* item : {L"First row", L"Second row", L"Third row"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  ShowWindow(window, SW_SHOW);
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  MSG msg;
  while (GetTickCount64() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  DestroyWindow(window);
  return 0;
}

// The start window: the first window of the program. Its close box ends the program.
#include "app/start_window_win32.h"

#include <windows.h>

#include <commctrl.h>

#include "app/program.h"
#include "app/win32_text.h"
#include "support/win32_handles.h"

namespace {

constexpr wchar_t kClassName[] = L"QuelmarStartWindow";
constexpr int kDisplayBoxId = 101;
constexpr int kEnterButtonId = 102;

class StartWindow {
 public:
  static void Open();

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnCreate(HWND hwnd);

  HWND hwnd_ = nullptr;
  HWND displayBox_ = nullptr;
  HWND enterButton_ = nullptr;
  UniqueFont font_;
};

StartWindow g_startWindow;

void StartWindow::Open() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);
  std::wstring title = ToWide(Utf8ToGbk("Quelmar首页"));
  HWND hwnd = CreateWindowExW(0, kClassName, title.c_str(),
                              WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 50, 50,
                              326, 249, nullptr, nullptr, instance, &g_startWindow);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
}

void StartWindow::OnCreate(HWND hwnd) {
  hwnd_ = hwnd;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  std::wstring fontName = ToWide(Utf8ToGbk("微软雅黑"));
  font_.reset(CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, fontName.c_str()));
  CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 240, 180,
                  hwnd, nullptr, instance, nullptr);
  displayBox_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", ToWide(Utf8ToGbk("获取更新日志......")).c_str(),
                                WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL,
                                10, 10, 220, 160, hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDisplayBoxId)), instance, nullptr);
  enterButton_ = CreateWindowExW(0, L"BUTTON", ToWide(Utf8ToGbk("检测更新......")).c_str(),
                                 WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 180, 320, 40, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEnterButtonId)), instance, nullptr);
  SendMessageW(displayBox_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
  SendMessageW(enterButton_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
}

LRESULT CALLBACK StartWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      auto* self = static_cast<StartWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      self->OnCreate(hwnd);
      return 0;
    }
    case WM_COMMAND:
      // The display box never keeps the focus, so it never shows a caret.
      if (LOWORD(wParam) == kDisplayBoxId && HIWORD(wParam) == EN_SETFOCUS) {
        SetFocus(g_startWindow.enterButton_);
        return 0;
      }
      break;
    case WM_CLOSE:
      EndProgram(0);
    case WM_DESTROY:
      g_startWindow.font_.reset();
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

void OpenStartWindow() { StartWindow::Open(); }

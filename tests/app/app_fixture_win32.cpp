/*
 * Helpers for window tests that run on the test thread. Every wait goes through PumpUntil, which
 * polls a condition while it keeps dispatching this thread's messages, so the windows the test
 * made on it stay live. Timeouts are multiplied by WaitScale. DemoClient starts a separate client
 * process and reads its state back from a report file. MessageBoxAnswer and MenuChoice each poll
 * from their own thread, so they can be made before the action that opens a modal box or menu on
 * the test thread. The input helpers send mouse, key and list-view messages straight to controls
 * instead of moving the real mouse.
 */
#include "tests/app/app_fixture_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "support/win32_text.h"
#include "client/client_place.h"
#include "client/discovery_win32.h"
#include "client/client_host_win32.h"
#include "engine/message_pump.h"
#include "tests/window_thread_win32.h"

// The client's port of this test program (see ChooseTestClientPort), set before any test.
const unsigned short kClientPortOfTheseTests = ChooseTestClientPort();

// Each round waits up to 10 ms for input and then dispatches. Because of the do-while, one round
// runs even when ms is 0.
void Pump(int ms) {
  const ULONGLONG start = GetTickCount64();
  do {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    PumpThreadMessages();
  } while (GetTickCount64() - start < static_cast<ULONGLONG>(ms));
}

int WaitScale() {
  static const int scale = [] {
    const char* set = std::getenv("QUELMAR_WAIT_SCALE");
    const int n = set ? std::atoi(set) : 1;
    // The setting is read once. An unset variable, text that atoi reads as 0, or a value such as
    // 60 all give 1.
    return n >= 1 && n <= 50 ? n : 1;
  }();
  return scale;
}

bool PumpUntil(const std::function<bool()>& condition, int ms) {
  // For example, 5000 ms with a scale of 4 waits up to 20000 ms.
  ms *= WaitScale();
  const ULONGLONG start = GetTickCount64();
  while (!condition()) {
    // The condition is checked once more after the timeout, so a state reached during the last
    // pump still counts.
    if (GetTickCount64() - start > static_cast<ULONGLONG>(ms)) return condition();
    Pump(20);
  }
  return true;
}

namespace {

constexpr UINT kMarker = WM_APP + 0x51;
// This is written only by MarkerProc, which runs on the thread that owns the marker window.
WPARAM g_markersHandled = 0;

LRESULT CALLBACK MarkerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMarker) {
    g_markersHandled = wParam;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A message-only window of this thread that takes the markers.
HWND MarkerWindow() {
  // The window is made on the first call, so it belongs to the first thread that calls. The
  // markers are dispatched only by pumping on that thread.
  static const HWND window = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = MarkerProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QuelmarTestMarker";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, L"QuelmarTestMarker", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }();
  return window;
}

}  // namespace

bool PumpPastPostedMessages(int ms) {
  static WPARAM posted = 0;
  // Markers increase, and the check uses >=, so a later marker handled first also satisfies an
  // earlier wait.
  const WPARAM marker = ++posted;
  // The marker is handled only after messages posted to this thread before it, so seeing it means
  // those have been dispatched.
  if (!PostMessageW(MarkerWindow(), kMarker, marker, 0)) return false;
  return PumpUntil([marker] { return g_markersHandled >= marker; }, ms);
}

bool WaitForReportBegunAfterNow(const std::wstring& reportPath, int ms) {
  const unsigned long long now = ReportSequence(reportPath);
  // The report already being written may have begun earlier, so the wait needs two more. For
  // example, 7 waits for 9.
  return PumpUntil([&] { return ReportSequence(reportPath) >= now + 2; }, ms);
}

std::string DoublesShownAs(const Text& hexPairs) {
  std::vector<unsigned char> bytes;
  // Each pair is two hex digits and one separator, a step of 3. The last pair may lack its
  // separator. std::stoi throws on a pair that is not hex.
  for (size_t at = 0; at + 1 < hexPairs.size(); at += 3) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(hexPairs.substr(at, 2), nullptr, 16)));
  }
  std::string shown;
  // Every 8 bytes become one double in the machine's byte order. Leftover bytes are ignored, so 20
  // pairs give two numbers.
  for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    double value = 0;
    std::memcpy(&value, bytes.data() + at, 8);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    shown += (shown.empty() ? "" : " ") + std::string(buffer);
  }
  return shown;
}

std::map<std::string, std::string> DemoValues(const std::wstring& reportPath) {
  std::map<std::string, std::string> values;
  std::istringstream lines(ReadReportFile(reportPath));
  std::string line;
  while (std::getline(lines, line)) {
    // Only lines beginning "value " count. The key runs to the next space, and a line without one
    // is skipped. A repeated key keeps its last value.
    if (line.rfind("value ", 0) != 0) continue;
    const size_t cut = line.find(' ', 6);
    if (cut != std::string::npos) values[line.substr(6, cut - 6)] = line.substr(cut + 1);
  }
  return values;
}

std::wstring NewTempFolder(const wchar_t* stem) { return FreshTempFolder(stem); }

void EndEveryClient() { EndEveryDemoClient(); }

DemoClient::DemoClient() {
  // Clients left from earlier tests are ended first, so that only the new process writes the
  // report.
  EndEveryClient();
  report_ = NewTempFolder(L"qapp_client") + L"\\report.txt";
  process_ = std::make_unique<DemoClientProcess>(DemoClientPath(), std::vector<std::wstring>{L"--report", report_});
  // If the process did not start, the constructor returns without waiting, and Running is false.
  if (!process_->Started()) return;
  // The first window of a fresh Wine prefix can take many seconds.
  PumpUntil([this] { return !DemoValues(report_).empty(); }, 60000);
}

DemoClient::~DemoClient() {
  // The own client goes first, then any other this session left.
  process_.reset();
  EndEveryClient();
}

bool DemoClient::Running() const {
  // A zero-timeout wait still times out while the process runs.
  return Started() && WaitForSingleObject(process_->Handle(), 0) == WAIT_TIMEOUT;
}

std::string DemoClient::Value(const std::string& key) const {
  const auto values = DemoValues(report_);
  const auto found = values.find(key);
  // This string is returned for an absent key, so comparisons simply fail and the failure message
  // shows it.
  return found == values.end() ? "<missing>" : found->second;
}

std::string DemoClient::WaitForValue(const std::string& key, const std::string& expected, int ms) const {
  PumpUntil([&] { return Value(key) == expected; }, ms);
  // The value read last is returned, so a failed assertion prints what the client actually
  // reported.
  return Value(key);
}

// ---- message boxes and menus ----------------------------------------------------------

namespace {

HWND FindOwnDialog(const std::wstring& title) {
  HWND found = nullptr;
  // #32770 is the standard dialog class. The search walks every top-level dialog with the title
  // and takes the first visible one of this process.
  while ((found = FindWindowExW(nullptr, found, L"#32770", title.c_str())) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(found, &owner);
    if (owner == GetCurrentProcessId() && IsWindowVisible(found)) return found;
  }
  return nullptr;
}

std::wstring DialogText(HWND dialog) {
  // The message text is the dialog's static control (id 0xFFFF).
  wchar_t text[1024] = {};
  // Text longer than the buffer is cut at 1023 characters.
  GetDlgItemTextW(dialog, 0xFFFF, text, 1024);
  return text;
}

}  // namespace

MessageBoxAnswer::MessageBoxAnswer(const Text& title, int buttonId, int timeoutMs)
    : title_(ToWide(title)), button_(buttonId) {
  // The thread polls every 30 ms until a box appears, stop_ is set or timeoutMs passes. Answering
  // ends the thread.
  thread_ = std::thread([this, timeoutMs] {
    const ULONGLONG start = GetTickCount64();
    while (!stop_ && GetTickCount64() - start < static_cast<ULONGLONG>(timeoutMs)) {
      if (HWND dialog = FindOwnDialog(title_)) {
        // Read once the box's thread has finished making it: Wine shows every button and
        // hides those the box was not asked for while it makes the box.
        if (!WindowThreadCaughtUp(dialog)) continue;
        text_ = DialogText(dialog);
        icon_ = false;
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
          const LONG style = GetWindowLongW(child, GWL_STYLE);
          if (!(style & WS_VISIBLE)) continue;
          wchar_t kind[32] = {};
          GetClassNameW(child, kind, 32);
          // Only visible buttons are collected, by control id.
          if (_wcsicmp(kind, L"Button") == 0) buttons_.push_back(GetDlgCtrlID(child));
          if (_wcsicmp(kind, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
              SendMessageW(child, STM_GETICON, 0, 0) != 0) {
            icon_ = true;
          }
        }
        std::sort(buttons_.begin(), buttons_.end());
        int press = button_;
        // When the requested button is missing, the box is still closed, through its lowest button
        // id or IDCANCEL, so the test does not hang. refused_ makes the test fail.
        if (!std::binary_search(buttons_.begin(), buttons_.end(), press)) {
          refused_ = true;
          press = buttons_.empty() ? IDCANCEL : buttons_.front();
        }
        // This WM_COMMAND is what a click on that button sends to the dialog.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, press)));
        // Buttons and the text are written before this flag is set, and the readers below look at
        // them only after it is set.
        answered_ = true;
        return;
      }
      Sleep(30);
    }
  });
}

MessageBoxAnswer::~MessageBoxAnswer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // The failure is reported after the join, on the test thread.
  if (refused_) ADD_FAILURE() << "the box \"" << FromWide(title_) << "\" had no visible button " << button_;
}

bool MessageBoxAnswer::WaitAnswered(int ms) {
  return PumpUntil([this] { return answered_.load(); }, ms) && !refused_;
}

// This is empty until a box has been answered.
std::vector<int> MessageBoxAnswer::Buttons() const { return answered_ ? buttons_ : std::vector<int>{}; }

Text MessageBoxAnswer::BoxText() const { return answered_ ? FromWide(text_) : Text(); }

MenuChoice::MenuChoice(int index) {
  thread_ = std::thread([this, index] {
    const ULONGLONG start = GetTickCount64();
    while (!stop_ && GetTickCount64() - start < 20000) {
      // #32768 is the class of a popup menu window.
      HWND menu = FindWindowW(L"#32768", nullptr);
      if (menu && IsWindowVisible(menu)) {
        Sleep(100);
        // The first Down highlights the first item, so index 0 sends one Down, and index 2 sends
        // three before Enter.
        for (int i = 0; i <= index; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
        chosen_ = true;
        return;
      }
      // Each poll that finds no menu adds one, which lets LookedAfterNow tell that a later poll
      // happened.
      ++looks_;
      Sleep(30);
    }
  });
}

bool MenuChoice::LookedAfterNow(int ms) {
  // Messages already posted are dispatched first, so a menu they would open has had its chance to
  // appear.
  if (!PumpPastPostedMessages(ms)) return false;
  // The look going on now may have begun before: the one after it counts.
  const unsigned long now = looks_;
  // This needs a choice or two more polls. For example, if looks_ is 5, it waits for 7.
  return PumpUntil([&] { return chosen_ || looks_ >= now + 2; }, ms);
}

MenuChoice::~MenuChoice() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

// ---- mouse and keys ---------------------------------------------------------------------

RECT ItemRect(HWND list, int index) {
  RECT rect{};
  // LVM_GETITEMRECT reads rect.left on input as the part of the item to measure.
  rect.left = LVIR_LABEL;
  SendMessageW(list, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rect));
  return rect;
}

namespace {
LPARAM ItemPoint(HWND list, int index) {
  SendMessageW(list, LVM_ENSUREVISIBLE, index, FALSE);
  const RECT rect = ItemRect(list, index);
  // The point is 5 pixels inside the label's left edge, halfway down the row, in list client
  // coordinates.
  return MAKELPARAM(rect.left + 5, (rect.top + rect.bottom) / 2);
}
}  // namespace

void ClickItem(HWND list, int index) {
  const LPARAM at = ItemPoint(list, index);
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(list, WM_LBUTTONUP, 0, at);
  // Pumping lets the messages posted in response to the click run before the test checks anything.
  Pump(30);
}

void DoubleClickItem(HWND list, int index) { DoubleClickAt(list, ItemPoint(list, index)); }

// This is the order a real double click produces: down, up, double-click, up.
void DoubleClickAt(HWND list, LPARAM at) {
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(list, WM_LBUTTONUP, 0, at);
  SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessageW(list, WM_LBUTTONUP, 0, at);
}

void RightClickItem(HWND list, int index) {
  const LPARAM at = ItemPoint(list, index);
  // The list follows the mouse until the button comes up, looking for that in its queue:
  // the release is queued first, as a real mouse's would be.
  PostMessageW(list, WM_RBUTTONUP, 0, at);
  SendMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, at);
}

void Wheel(HWND list, int distance) {
  RECT rect{};
  GetWindowRect(list, &rect);
  // WM_MOUSEWHEEL takes screen coordinates, here 20 and 40 pixels in from the list's corner. Each
  // 120 of distance is one notch.
  SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, distance), MAKELPARAM(rect.left + 20, rect.top + 40));
  Pump(30);
}

void Key(HWND window, UINT key) {
  // lParam 1 is a repeat count of 1. For WM_KEYUP, 0xC0000001 also sets the previous-state and
  // transition bits that a key release carries.
  SendMessageW(window, WM_KEYDOWN, key, 1);
  // Only Enter produces a character, '\r'. Any other key sends WM_CHAR with 0.
  SendMessageW(window, WM_CHAR, key == VK_RETURN ? L'\r' : 0, 1);
  SendMessageW(window, WM_KEYUP, key, 0xC0000001);
}

void ClickButton(HWND button) {
  SendMessageW(button, BM_CLICK, 0, 0);
  Pump(30);
}

void ChooseComboEntry(HWND combo, int index) {
  SendMessageW(combo, CB_SETCURSEL, index, 0);
  // CB_SETCURSEL sends no notification, so the CBN_SELCHANGE that a user's choice would send is
  // sent to the parent by hand.
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo));
}

Text WindowText(HWND window) {
  wchar_t text[8192] = {};
  // Text longer than the buffer is cut at 8191 characters.
  GetWindowTextW(window, text, 8192);
  return FromWide(text);
}

void SetWindowTextGbk(HWND window, const Text& text) { SetWindowTextW(window, ToWide(text).c_str()); }

void TypeInto(HWND edit, const Text& text) {
  SendMessageW(edit, EM_SETSEL, 0, -1);
  // Selecting everything first makes this replace the whole text. TRUE makes the replacement
  // undoable.
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(ToWide(text).c_str()));
}

Text ListItemText(HWND list, int index, int column) {
  wchar_t text[1024] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 1024;
  // Cell text longer than 1023 characters is cut.
  SendMessageW(list, LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
  return FromWide(text);
}

int ListItemCount(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

RECT RectIn(HWND window, HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  // The control's screen rectangle is converted to client coordinates of window, treating the
  // rectangle as two points.
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// What the window tests share: the demo client as a real process read back through its
// report, the real main window opened in this process, and the means to drive windows
// with the messages a user's mouse and keys would send.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/text.h"
#include "support/win32_handles.h"
#include "tests/demo_client_win32.h"

// Handles this thread's window messages for about `ms` milliseconds.
void Pump(int ms);
// QUELMAR_WAIT_SCALE (1 when unset): every bound of PumpUntil is multiplied by it, where
// the programs run several times slower (an emulated computer). A bound only: a condition
// that holds ends its wait at once.
int WaitScale();
// Handles messages until `condition` holds or `ms` (times WaitScale) pass; the condition's
// last answer.
bool PumpUntil(const std::function<bool()>& condition, int ms = 15000);

// Handles messages until a marker posted to this thread now has been handled, so that
// every message posted to it before (a task the program queued for itself, a window it
// meant to open a moment later) has been handled too; false when the marker was not
// handled within `ms` (times WaitScale). For "it did not happen" checks after an action.
bool PumpPastPostedMessages(int ms = 10000);

// Waits (handling messages) until the demo client writing `reportPath` has written a
// report that it began after this call; false when none came within `ms` (times
// WaitScale). Whatever reached the client before the call shows in that report and in any
// later one: for "nothing arrived" checks, which a report read at once could pass too
// early. (The report being written at the call may have been begun before it, so the one
// after it counts.)
bool WaitForReportBegunAfterNow(const std::wstring& reportPath, int ms = 10000);

// Byte pairs "00 00 F0 3F …" read as little-endian doubles, each shown as "%.15g" (as the
// demo client shows them), joined by spaces.
std::string DoublesShownAs(const Text& hexPairs);

// The demo client's reported values ("value KEY TEXT" lines), by key.
std::map<std::string, std::string> DemoValues(const std::wstring& reportPath);

// A fresh, empty folder under the temporary folder.
std::wstring NewTempFolder(const wchar_t* stem);

// The demo client, started with a report file; killed (with every other client of this
// session) at the end.
class DemoClient {
 public:
  DemoClient();
  ~DemoClient();
  bool Started() const { return process_ && process_->Started(); }
  uint32_t Pid() const { return process_ ? process_->Pid() : 0; }
  // The process as the program's own start hands it to the main window.
  StartedClient Handover() const { return process_ ? process_->Handover() : StartedClient(); }
  bool Running() const;
  std::string Value(const std::string& key) const;
  // Waits (handling messages) until the value of `key` is `expected`; the last value.
  std::string WaitForValue(const std::string& key, const std::string& expected, int ms = 20000) const;
  const std::wstring& ReportPath() const { return report_; }
  // WaitForReportBegunAfterNow on this client's report.
  bool WaitForReportBegunAfterNow(int ms = 10000) const { return ::WaitForReportBegunAfterNow(report_, ms); }

 private:
  std::unique_ptr<DemoClientProcess> process_;
  std::wstring report_;
};
void EndEveryClient();

// Answers the next message box of this process whose title is `title`: remembers its text,
// the buttons it shows and whether it shows an icon, and presses the button `buttonId`
// (IDOK, IDYES, IDNO). Wine keeps every button in every box and hides those the box was not
// asked for, so a hidden button is never pressed: the box is then answered with its first
// shown button instead, so that the code under test goes on, and the test fails. Runs on a
// thread of its own, since a message box holds the thread that opened it.
class MessageBoxAnswer {
 public:
  MessageBoxAnswer(const Text& title, int buttonId, int timeoutMs = 60000);
  ~MessageBoxAnswer();
  // Waits, handling messages, until the box was answered with the asked button.
  bool WaitAnswered(int ms = 60000);
  Text BoxText() const;
  // The ids of the buttons the box showed, in ascending order (IDOK 1, IDYES 6, IDNO 7).
  std::vector<int> Buttons() const;
  bool ShowedIcon() const { return icon_; }

 private:
  std::wstring title_;
  int button_;
  std::atomic<bool> answered_{false};
  std::atomic<bool> refused_{false};
  std::atomic<bool> stop_{false};
  std::wstring text_;
  std::vector<int> buttons_;
  bool icon_ = false;
  std::thread thread_;
};
inline const std::vector<int> kYesNoButtons = {IDYES, IDNO};
inline const std::vector<int> kOkButton = {IDOK};

// Chooses item `index` (0-based) of the next popup menu that opens, from a thread of its own.
class MenuChoice {
 public:
  explicit MenuChoice(int index);
  ~MenuChoice();
  bool Chosen() const { return chosen_; }
  // Handles this thread's posted messages (PumpPastPostedMessages), then waits until the
  // watcher has looked for a menu afresh since then, or has chosen one; false when neither
  // happened within `ms`. A menu that the action before opened, at once or a moment later,
  // has then been chosen: for "no menu" checks.
  bool LookedAfterNow(int ms = 10000);

 private:
  std::atomic<bool> chosen_{false};
  std::atomic<unsigned long> looks_{0};  // looks for a menu that found none, finished
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Mouse and keys, as messages to a list view item or a control.
RECT ItemRect(HWND list, int index);
void ClickItem(HWND list, int index);
void DoubleClickItem(HWND list, int index);
// The messages of a double-click at a point of the list's client area.
void DoubleClickAt(HWND list, LPARAM at);
void RightClickItem(HWND list, int index);
void Wheel(HWND list, int distance);
void Key(HWND window, UINT key);
void ClickButton(HWND button);
// Selects entry `index` of a combo box as the user's choice does (the parent is told).
void ChooseComboEntry(HWND combo, int index);

Text WindowText(HWND window);
void SetWindowTextGbk(HWND window, const Text& text);
// Replaces an edit box's content as the user's typing or pasting does (the box tells its
// parent of the change).
void TypeInto(HWND edit, const Text& text);
Text ListItemText(HWND list, int index, int column = 0);
int ListItemCount(HWND list);
// The control's rectangle in the client coordinates of `window`.
RECT RectIn(HWND window, HWND control);

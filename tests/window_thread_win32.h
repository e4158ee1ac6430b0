// A round trip to the thread of another thread's window: for the watchers of the window
// tests, which read a box while the program's own thread runs it.
#pragma once
#include <windows.h>

// Whether the thread that owns `window` has come back to its messages since this call: a
// message sent to the window now is answered only then. A box found shown has then
// finished whatever its thread did while making it (a message box hides the buttons it was
// not asked for), so what is read of it afterwards is what it shows. False when no answer
// came within `ms` or the window went.
inline bool WindowThreadCaughtUp(HWND window, UINT ms = 10000) {
  DWORD_PTR answer = 0;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, ms, &answer) != 0;
}

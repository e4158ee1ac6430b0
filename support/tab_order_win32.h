// Tab and Shift+Tab between the controls of the program's windows.
//
// Each top-level window names its controls in reading order (the order it makes them in,
// which is not always the windows' z-order: the main window keeps its pages below the
// status label and restore list that lie on them). Every message loop of the GUI thread,
// the main loop and the nested pump that keeps windows alive during long work, hands each
// message to HandleTabKey first, so the keys work wherever the thread waits.
#pragma once
#include <windows.h>

#include <vector>

// Names `order` (kept by the caller for the window's life) as the tab order of the
// top-level window; null takes it away.
void SetTabOrder(HWND topLevel, const std::vector<HWND>* order);

// For Tab (with or without Shift, never with Ctrl or Alt) pressed in a window that has a
// tab order: moves the focus to the next (previous) control of that order that is shown
// and enabled, wrapping round, and answers true: the key is used up. Any other message:
// false.
bool HandleTabKey(const MSG& message);

// SubclassedListProc: keeps the single column header of the program's list views from
// being resized or dragged.
#pragma once
#include <windows.h>

// Replaces the list's window procedure by SubclassedListProc, keeping the one read as the
// procedure every other message goes to. The lists are all of one window class, so they
// share that saved procedure.
void InstallSubclassedListProc(HWND list);

// Every WM_NOTIFY reaching the list (from its column header) is answered with -1 and not
// passed on, except the header's paint request (NM_CUSTOMDRAW); every other message goes to
// the saved procedure.
LRESULT CALLBACK SubclassedListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);

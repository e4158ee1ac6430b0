// A wininet handle owned for its scope. Kept apart from the WinHttp code: the two APIs'
// headers cannot meet in one translation unit.
#pragma once
#include <windows.h>
#include <wininet.h>

#include "support/win32_handles.h"

struct WinInetCloser {
  void operator()(HINTERNET h) const { InternetCloseHandle(h); }
};
using UniqueWinInet = UniqueWin32<HINTERNET, WinInetCloser, nullptr>;

#include "update/visit_counter_win32.h"

#include <windows.h>
#include <wininet.h>

#include <string>

#include "support/win32_text.h"
#include "update/wininet_handle_win32.h"

bool VisitCounterPing(const Text& url) {
  DWORD flags = 0;
  if (InternetGetConnectedState(&flags, 0) != TRUE) return false;
  UniqueWinInet session(InternetOpenW(L"", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session) return true;
  UniqueWinInet resource(InternetOpenUrlW(session.get(), ToWide(url).c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0));
  if (!resource) return true;
  char buffer[4096];
  DWORD read = 0;
  while (InternetReadFile(resource.get(), buffer, sizeof buffer, &read) && read > 0) {
  }
  return true;
}

#include "update/visit_counter_win32.h"

#include <windows.h>
#include <wininet.h>

#include <string>

#include "app/win32_text.h"
#include "update/wininet_handle_win32.h"

int SystemConnectedState() {
  DWORD flags = 0;
  return InternetGetConnectedState(&flags, 0);
}

bool VisitCounterPing(const Text& url, const std::function<int()>& connectedState) {
  if (connectedState() != 1) return false;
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

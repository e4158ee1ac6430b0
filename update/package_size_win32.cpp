// The size query over wininet, in a file of its own: wininet's and WinHttp's headers cannot
// meet in one translation unit.
#include <windows.h>
#include <wininet.h>

#include <cstdlib>
#include <string>

#include "support/win32_text.h"
#include "update/wininet_handle_win32.h"
#include "update/package_download_win32.h"

int32_t PackageSizeQuery(const Text& url) {
  UniqueWinInet session(InternetOpenW(L"", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session) return 0;
  UniqueWinInet resource(InternetOpenUrlW(session.get(), ToWide(url).c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0));
  if (!resource) return 0;
  DWORD size = 0;
  HttpQueryInfoW(resource.get(), HTTP_QUERY_CONTENT_LENGTH, nullptr, &size, nullptr);  // learns the length
  if (size == 0) return 0;
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  DWORD bufferSize = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (!HttpQueryInfoW(resource.get(), HTTP_QUERY_CONTENT_LENGTH, text.data(), &bufferSize, nullptr)) return 0;
  const long long length = _wcstoi64(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(length) & 0xFFFFFFFFu));
}

// The TLS versions every WinHttp session of the program offers.
#pragma once
#include <windows.h>
#include <winhttp.h>

// Windows 7 and 8 offer neither TLS 1.2 nor 1.3 unless asked; a system that does not know
// the TLS 1.3 flag takes TLS 1.2 alone, and one that knows neither keeps its own choice.
// The peer's certificate stays checked; only the protocol versions are chosen.
inline void EnableCurrentTls(HINTERNET session) {
  DWORD both = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &both, sizeof both)) return;
  DWORD tls12 = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
  WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &tls12, sizeof tls12);
}

// The program as the tests start it: the product's own start, with the client's port taken
// from QUELMAR_CLIENT_PORT when that is set (where no private network namespace can be made),
// and the start counted as online when QUELMAR_ASSUME_ONLINE=1 (the tests' loopback-only
// network is offline to the system's check). The product itself does neither.
#include <windows.h>

#include <cwchar>

#include "app/program.h"
#include "client/client_commands.h"
#include "update/visit_counter_win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t port[16] = {};
  if (GetEnvironmentVariableW(L"QUELMAR_CLIENT_PORT", port, 16) - 1 < 15) {
    const unsigned long number = std::wcstoul(port, nullptr, 10);
    if (number > 0 && number < 65536) UseClientPortForTests(static_cast<unsigned short>(number));
  }
  wchar_t online[4] = {};
  if (GetEnvironmentVariableW(L"QUELMAR_ASSUME_ONLINE", online, 4) == 1 && online[0] == L'1') AssumeOnlineForTests();
  ProgramStart();
}

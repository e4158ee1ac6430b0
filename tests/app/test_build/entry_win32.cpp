// The program as the tests start it where the client's port 727 cannot be had (no private
// network namespace): the product's own start, with the client's port taken from
// QUELMAR_CLIENT_PORT when that is set. The product itself never moves the port.
#include <windows.h>

#include <cwchar>

#include "app/program.h"
#include "client/client_commands.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t port[16] = {};
  if (GetEnvironmentVariableW(L"QUELMAR_CLIENT_PORT", port, 16) - 1 < 15) {
    const unsigned long number = std::wcstoul(port, nullptr, 10);
    if (number > 0 && number < 65536) UseClientPortForTests(static_cast<unsigned short>(number));
  }
  ProgramStart();
}

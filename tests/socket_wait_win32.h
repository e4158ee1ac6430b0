// Waiting for a test server's socket to become readable, for at most a number of seconds.
// A wait that ends with an error is waited again until the time is up: under Wine (in the
// emulated computer above all) a select now and then ends at once, as when the end of an
// earlier test's server reaches the process in the middle of it.
#pragma once
#include <winsock2.h>
#include <windows.h>

// True once `socket` is readable; `error` keeps the last failure of the wait, 0 for none.
inline bool WaitUntilReadable(SOCKET socket, int seconds, int* error = nullptr) {
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  if (error) *error = 0;
  for (ULONGLONG now = GetTickCount64(); now < until; now = GetTickCount64()) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    const ULONGLONG left = until - now;
    timeval wait{static_cast<long>(left / 1000), static_cast<long>(left % 1000 * 1000)};
    const int ready = select(0, &readable, nullptr, nullptr, &wait);
    if (ready == 1) return true;
    if (ready == SOCKET_ERROR) {
      if (error) *error = WSAGetLastError();
      Sleep(50);
    }
  }
  return false;
}

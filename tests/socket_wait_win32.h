// Waiting for a test server's socket to become readable, for at most a number of seconds.
#pragma once
#include <winsock2.h>
#include <windows.h>

// True once `socket` is readable within `seconds`; `error` gets the wait's own failure
// (WSAGetLastError), 0 when it only ran out of time, so a message can tell the two apart.
inline bool WaitUntilReadable(SOCKET socket, int seconds, int* error = nullptr) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  timeval wait{seconds, 0};
  const int ready = select(0, &readable, nullptr, nullptr, &wait);
  if (error) *error = ready == SOCKET_ERROR ? WSAGetLastError() : 0;
  return ready == 1;
}

// ClientChannel: the TCP connection on which the helper sends the client its commands.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include "support/text.h"

class ClientChannel {
 public:
  ClientChannel();
  ~ClientChannel();
  ClientChannel(const ClientChannel&) = delete;
  ClientChannel& operator=(const ClientChannel&) = delete;

  // Closes the previous connection, then connects (blocking) to port 727 of the first IPv4
  // address of the local host name. True when connected.
  bool ConnectClientChannel();
  // Sends every byte of `text` (no terminator), calling send again for the remainder; does
  // nothing when not connected. True when every byte went out.
  bool SendClientCommand(const Text& text);
  bool Connected() const { return socket_ != INVALID_SOCKET; }
  void Close();

 private:
  SOCKET socket_ = INVALID_SOCKET;
  HWND notifications_ = nullptr;  // receives the read and close notices, which nothing acts upon
  bool started_ = false;          // WSAStartup succeeded
};

// The first IPv4 address of the local host name in network order (a host name that is
// already a dotted address is used as it is); INADDR_NONE when it does not resolve. The
// demo client listens there.
unsigned long LocalHostAddress();

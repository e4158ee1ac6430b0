// Winsock 1.1 as the channel has always used it. The socket is registered with
// WSAAsyncSelect for read and close notices, which makes it non-blocking: a send that
// would block then waits until the socket can take more instead of dropping the rest.
#include "client/channel_win32.h"

#include "client/client_commands.h"

namespace {

// Message number posted to the notice window for socket read and close events, kept within the
// range above WM_APP.
constexpr UINT kSocketNotice = WM_APP + 0x2D7;

// Registers the class once per process through a static initialised on first call, then creates a
// message-only window (HWND_MESSAGE) for WSAAsyncSelect to post to; null when registration failed.
HWND CreateNoticeWindow() {
  static const wchar_t kClass[] = L"QuelmarClientChannelNotices";
  static const bool registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClass;
    return RegisterClassW(&windowClass) != 0;
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Waits up to a second for room in the socket's send buffer.
bool WaitWritable(SOCKET s) {
  fd_set writable;
  FD_ZERO(&writable);
  FD_SET(s, &writable);
  timeval wait{1, 0};
  // Winsock ignores the first argument; the result is 1 only when the socket became writable
  // within the second, otherwise 0 on timeout or SOCKET_ERROR.
  return select(0, nullptr, &writable, nullptr, &wait) == 1;
}

}  // namespace

unsigned long LocalHostAddress() {
  char name[256] = {};
  if (gethostname(name, sizeof name) != 0) return INADDR_NONE;
  const unsigned long dotted = inet_addr(name);
  if (dotted != INADDR_NONE) return dotted;
  const hostent* host = gethostbyname(name);
  if (!host || host->h_addrtype != AF_INET || !host->h_addr_list[0]) return INADDR_NONE;
  unsigned long address = 0;
  // The first listed address is already in network order and is copied as the 4-byte result.
  memcpy(&address, host->h_addr_list[0], sizeof address);
  return address;
}

ClientChannel::ClientChannel() {
  WSADATA data;
  // Asks for Winsock 1.1; started_ lets the destructor call WSACleanup only after a successful
  // startup, keeping the two paired.
  started_ = WSAStartup(MAKEWORD(1, 1), &data) == 0;
}

ClientChannel::~ClientChannel() {
  Close();
  if (notifications_) DestroyWindow(notifications_);
  if (started_) WSACleanup();
}

void ClientChannel::Close() {
  if (socket_ == INVALID_SOCKET) return;
  closesocket(socket_);
  socket_ = INVALID_SOCKET;
}

bool ClientChannel::ConnectClientChannel() {
  // Closing first means a reconnect never keeps the earlier socket open.
  Close();
  if (!started_) return false;
  socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket_ == INVALID_SOCKET) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(ClientPort());
  address.sin_addr.s_addr = LocalHostAddress();
  if (address.sin_addr.s_addr == INADDR_NONE ||
      connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    Close();
    return false;
  }
  // The notice window is made on the first connection, reused on reconnects and destroyed only by
  // the destructor.
  if (!notifications_) notifications_ = CreateNoticeWindow();
  // From here the socket is non-blocking, which is why SendClientCommand must handle
  // WSAEWOULDBLOCK.
  WSAAsyncSelect(socket_, notifications_, kSocketNotice, FD_READ | FD_CLOSE);
  return true;
}

bool ClientChannel::SendClientCommand(const Text& text) {
  if (socket_ == INVALID_SOCKET) return false;
  size_t sent = 0;
  while (sent < text.size()) {
    const int n = send(socket_, text.data() + sent, static_cast<int>(text.size() - sent), 0);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK && WaitWritable(socket_)) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

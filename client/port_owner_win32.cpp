// The table of listening IPv4 sockets with their owners' ids (iphlpapi). Its size changes
// between the asking and the reading when a socket comes or goes: then it is read again.
#include "client/port_owner_win32.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <vector>

std::optional<uint32_t> ListeningProcess(uint32_t address, uint16_t port) {
  std::vector<unsigned char> buffer;
  DWORD size = 0;
  DWORD result = ERROR_INSUFFICIENT_BUFFER;
  for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    buffer.resize(size ? size : sizeof(MIB_TCPTABLE_OWNER_PID));
    size = static_cast<DWORD>(buffer.size());
    result = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
  }
  if (result != NO_ERROR) return std::nullopt;
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  const u_short wanted = htons(port);
  // A socket bound to the address itself takes the connections before one bound to every address.
  std::optional<uint32_t> anyAddress;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    if (static_cast<u_short>(row.dwLocalPort) != wanted) continue;
    if (row.dwLocalAddr == address) return row.dwOwningPid;
    if (row.dwLocalAddr == INADDR_ANY && !anyAddress) anyAddress = row.dwOwningPid;
  }
  return anyAddress;
}

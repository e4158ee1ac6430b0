// Which process listens on a TCP port, as the system's TCP table names it.
#pragma once
#include <cstdint>
#include <optional>

// The id of the process listening on `port` at `address` (IPv4, network order) or at every
// address; nothing when no one listens there or the table cannot be read.
std::optional<uint32_t> ListeningProcess(uint32_t address, uint16_t port);

// What discovery found of the client, for the whole program: TargetProcessId and
// ClientExeName. Discovery writes it; the program resets it at start and releases the name
// when it ends. Acts on the client go through ClientHost's identity, never through this id.
#pragma once
#include <cstdint>

#include "support/text.h"

struct ClientRecord {
  int32_t targetProcessId = 0;  // TargetProcessId: the client's process id, 0 when unknown
  Text clientExeName;           // ClientExeName
};

ClientRecord& TheClientRecord();

#include "client/client_commands.h"

namespace {
// Constant-initialised: a test program's static initialiser may set it before main.
unsigned short g_clientPort = kClientPort;
}  // namespace

unsigned short ClientPort() { return g_clientPort; }

void UseClientPortForTests(unsigned short port) { g_clientPort = port; }

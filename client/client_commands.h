// The commands the helper sends to the game client over its TCP channel: bare GBK texts,
// no length, no terminator, nothing read back. The client has to split the unframed stream
// itself; SplitCommandStream is that split, shared by the demo client and the tests.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "support/text.h"

enum class ClientCommand { Mute, Unmute, ClearWhiteScreen, Refresh, Embed, Detach };

inline constexpr int kClientCommandCount = 6;
inline constexpr ClientCommand kClientCommands[kClientCommandCount] = {
    ClientCommand::Mute,    ClientCommand::Unmute, ClientCommand::ClearWhiteScreen,
    ClientCommand::Refresh, ClientCommand::Embed,  ClientCommand::Detach};

// "静音", "开音", "清理白屏", "刷新", "游戏嵌入", "游戏脱离" in GBK.
const Text& CommandText(ClientCommand command);
std::optional<ClientCommand> CommandNamed(const Text& text);

// The port the client listens on, on the first IPv4 address of the local host name.
inline constexpr unsigned short kClientPort = 727;
// The port in use: kClientPort, unless a test program moved it (UseClientPortForTests) so
// that its clients need no private network namespace. The program itself never moves it.
unsigned short ClientPort();
void UseClientPortForTests(unsigned short port);

struct SplitItem {
  std::optional<ClientCommand> command;  // empty for a byte that starts no known text
  Text bytes;                            // what was taken from the stream
};

// Takes every complete command off the front of `pending`. A byte that cannot begin any
// command is taken alone as an unknown item, so one stray byte does not block the stream;
// a tail that may still grow into a command stays in `pending` for the next read.
std::vector<SplitItem> SplitCommandStream(std::string& pending);

/*
 * Maps each client command to its GBK text and back, and splits received bytes into those
 * commands. Texts() builds the table once, in enum order, which CommandText indexes directly.
 */
#include "client/client_commands.h"

#include <array>

namespace {
const std::array<Text, kClientCommandCount>& Texts() {
  static const std::array<Text, kClientCommandCount> texts = {
      Utf8ToGbk("静音"), Utf8ToGbk("开音"), Utf8ToGbk("清理白屏"),
      Utf8ToGbk("刷新"), Utf8ToGbk("游戏嵌入"), Utf8ToGbk("游戏脱离")};
  return texts;
}
}  // namespace

const Text& CommandText(ClientCommand command) { return Texts()[static_cast<size_t>(command)]; }

std::optional<ClientCommand> CommandNamed(const Text& text) {
  for (ClientCommand c : kClientCommands) {
    if (CommandText(c) == text) return c;
  }
  return std::nullopt;
}

// Takes commands from the front of pending, the first in kClientCommands order that matches
// winning; a byte that starts no command is passed on alone, while a tail that begins some command
// is kept for the next call.
std::vector<SplitItem> SplitCommandStream(std::string& pending) {
  std::vector<SplitItem> items;
  size_t at = 0;
  while (at < pending.size()) {
    const std::string_view rest = std::string_view(pending).substr(at);
    bool matched = false;
    bool mayGrow = false;
    for (ClientCommand c : kClientCommands) {
      const Text& text = CommandText(c);
      if (rest.substr(0, text.size()) == text) {
        items.push_back({c, text});
        at += text.size();
        matched = true;
        break;
      }
      // Too few bytes to decide yet, but they match this command's start, so later bytes may
      // complete it.
      if (rest.size() < text.size() && text.compare(0, rest.size(), rest) == 0) mayGrow = true;
    }
    if (matched) continue;
    if (mayGrow) break;
    // An unmatched byte becomes its own item, so each pass advances by at least one byte.
    items.push_back({std::nullopt, Text(1, pending[at])});
    ++at;
  }
  // Only consumed bytes are removed, leaving a partial command in pending.
  pending.erase(0, at);
  return items;
}

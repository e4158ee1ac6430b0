// quelmar-cli find --pid PID --type TYPE VALUE: the addresses where the value's bytes occur
// in the private memory of process PID, in hexadecimal, one per line, ascending.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/cli_command.h"
#include "engine/find_all.h"
#include "engine/message_pump.h"
#include "engine/value_encoding.h"

namespace {

int FindCommand(const std::vector<std::string>& args) {
  std::string pid, type, value;
  bool haveValue = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--pid" && i + 1 < args.size()) {
      pid = args[++i];
    } else if (args[i] == "--type" && i + 1 < args.size()) {
      type = args[++i];
    } else if (!haveValue) {
      value = args[i];
      haveValue = true;
    } else {
      std::fprintf(stderr, "quelmar-cli find: unexpected argument '%s'\n", args[i].c_str());
      return 2;
    }
  }
  const std::optional<ValueKind> kind = ValueKindOfType(Utf8ToGbk(type));
  char* end = nullptr;
  const unsigned long processId = std::strtoul(pid.c_str(), &end, 10);
  if (pid.empty() || *end != '\0' || !kind || !haveValue) {
    std::fprintf(stderr, "usage: quelmar-cli find --pid PID --type 文本型|字节数组|双浮点数 VALUE\n");
    return 2;
  }
  SetMessagePumpHook([] {});  // no windows here
  const Bytes pattern = EncodeValue(*kind, Utf8ToGbk(value));
  for (const uint64_t address : FindAll(static_cast<uint32_t>(processId), pattern)) {
    std::printf("0x%08llx\n", static_cast<unsigned long long>(address));
  }
  return 0;
}

const CliCommandRegistration reg{"find", "find --pid PID --type TYPE VALUE", FindCommand};

}  // namespace

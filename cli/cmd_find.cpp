// quelmar-cli find --pid PID --type TYPE VALUE: the addresses where the value's bytes occur
// in the private memory of process PID, in hexadecimal, one per line, ascending. Like every
// search it stops at kMaxMatchesPerSearch matches, and then says so on stderr.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/cli_command.h"
#include "cli/process_id_arg.h"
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
  if (pid.empty() || !kind || !haveValue) {
    std::fprintf(stderr, "usage: quelmar-cli find --pid PID --type 文本型|字节数组|双浮点数 VALUE\n");
    return 2;
  }
  const std::optional<uint32_t> processId = ProcessIdArgument("find", pid);
  if (!processId) return 2;
  SetMessagePumpHook([] {});  // no windows here
  const Bytes pattern = EncodeValue(*kind, Utf8ToGbk(value));
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(*processId);
  if (process->Identity().id == 0) {
    std::fprintf(stderr, "quelmar-cli find: no process %lu that can be opened\n", static_cast<unsigned long>(*processId));
    return 1;
  }
  ScanStats stats;
  const std::vector<uint64_t> found = FindAll(*process, pattern, ScanOptions{}, &stats);
  for (const uint64_t address : found) {
    std::printf("0x%08llx\n", static_cast<unsigned long long>(address));
  }
  // Standard output carries only addresses; the count of an empty result goes beside it.
  if (found.empty()) std::fprintf(stderr, "quelmar-cli find: found 0 addresses\n");
  if (stats.reachedLimit) {
    std::fprintf(stderr, "quelmar-cli find: search too broad: stopped at %zu matches\n", kMaxMatchesPerSearch);
  }
  return 0;
}

const CliCommandRegistration reg{"find", "find --pid PID --type TYPE VALUE", FindCommand};

}  // namespace

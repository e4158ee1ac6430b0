// quelmar-cli: the portable core on the command line. Texts are UTF-8 here and GBK inside.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "support/text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {
std::vector<CliCommand>& Registry() {
  static std::vector<CliCommand> commands;
  return commands;
}

void PrintHelp() {
  std::printf("usage: quelmar-cli COMMAND [ARGS]\n\n  --version\n  --help\n");
  for (const CliCommand& c : CliCommands()) std::printf("  %s\n", c.usage);
}
}  // namespace

CliCommandRegistration::CliCommandRegistration(const char* name, const char* usage, CliCommandFn fn) {
  Registry().push_back({name, usage, fn});
}

const std::vector<CliCommand>& CliCommands() { return Registry(); }

namespace {
int RunCli(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintHelp();
    return argc < 2 ? 2 : 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("quelmar-cli 1.1.3.0\n");
    return 0;
  }
  for (const CliCommand& c : CliCommands()) {
    if (std::strcmp(argv[1], c.name) == 0) {
      return c.fn(std::vector<std::string>(argv + 2, argv + argc));
    }
  }
  std::fprintf(stderr, "quelmar-cli: unknown command '%s' (try --help)\n", argv[1]);
  return 2;
}
}  // namespace

#ifdef _WIN32
// Arguments arrive as UTF-16 and are handed on as UTF-8, like on Linux.
int wmain(int argc, wchar_t** wargv) {
  _setmode(_fileno(stdout), _O_BINARY);  // the commands print UTF-8 bytes themselves
  std::vector<std::string> utf8;
  for (int i = 0; i < argc; ++i) {
    std::wstring w(wargv[i]);
    utf8.push_back(Utf16ToUtf8(std::u16string(w.begin(), w.end())));
  }
  std::vector<char*> argv;
  for (std::string& a : utf8) argv.push_back(a.data());
  argv.push_back(nullptr);
  return RunCli(argc, argv.data());
}
#else
int main(int argc, char** argv) { return RunCli(argc, argv); }
#endif

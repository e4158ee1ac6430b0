// quelmar-cli table NAME: the exact bytes (GBK, CR LF) of a table the program carries.
#include <cstdio>

#include "cli/cli_command.h"
#include "data/carried_data.h"

namespace {

int TableCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: quelmar-cli table NAME\n");
    return 2;
  }
  for (std::string_view name : CarriedTableNames()) {
    if (name == args[0]) {
      const std::string_view bytes = CarriedTable(name);
      std::fwrite(bytes.data(), 1, bytes.size(), stdout);
      return 0;
    }
  }
  std::fprintf(stderr, "quelmar-cli table: no table '%s'; the tables are:\n", args[0].c_str());
  for (std::string_view name : CarriedTableNames())
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(name.size()), name.data());
  return 2;
}

const CliCommandRegistration reg{"table", "table NAME", TableCommand};

}  // namespace

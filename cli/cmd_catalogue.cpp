// quelmar-cli catalogue [--json] [CATEGORY [ENTRY]]: the rows that selecting the category
// and entry in the main window produces (no arguments: 全部功能).
#include <cstdio>

#include "cli/catalogue_output.h"
#include "cli/cli_command.h"

namespace {

int CatalogueCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  const bool json = TakeJsonFlag(args);
  std::vector<FeatureRow> rows;
  std::string error;
  if (!SelectedRows(args, rows, error)) {
    std::fprintf(stderr, "quelmar-cli catalogue: %s\n", error.c_str());
    return 2;
  }
  PrintRows(rows, json);
  return 0;
}

const CliCommandRegistration reg{"catalogue", "catalogue [--json] [CATEGORY [ENTRY]]", CatalogueCommand};

}  // namespace

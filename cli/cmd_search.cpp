// quelmar-cli search [--json] KEYWORD [CATEGORY [ENTRY]]: the rows of a catalogue entry
// (default 全部功能) that the search box finds for KEYWORD.
#include <cstdio>

#include "cli/catalogue_output.h"
#include "cli/cli_command.h"
#include "feature_list/first_letter_search.h"

namespace {

int SearchCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  const bool json = TakeJsonFlag(args);
  if (args.empty()) {
    std::fprintf(stderr, "usage: quelmar-cli search [--json] KEYWORD [CATEGORY [ENTRY]]\n");
    return 2;
  }
  std::vector<FeatureRow> rows;
  std::string error;
  if (!SelectedRows(std::vector<std::string>(args.begin() + 1, args.end()), rows, error)) {
    std::fprintf(stderr, "quelmar-cli search: %s\n", error.c_str());
    return 2;
  }
  const Text raw = Utf8ToGbk(args[0]);
  // the cue text, like an empty keyword, shows the whole entry
  if (raw != CueText()) rows = SearchFeatures(TrimSearchKeyword(raw), rows);
  PrintRows(rows, json);
  return 0;
}

const CliCommandRegistration reg{"search", "search [--json] KEYWORD [CATEGORY [ENTRY]]", SearchCommand};

}  // namespace

// quelmar-cli first-letters TEXT: the pinyin first-letter form of a text.
#include <cstdio>

#include "cli/cli_command.h"
#include "feature_list/first_letter_search.h"
#include "support/text.h"

namespace {

int FirstLettersCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: quelmar-cli first-letters TEXT\n");
    return 2;
  }
  std::printf("%s\n", GbkToUtf8(FirstLetters(Utf8ToGbk(args[0]))).c_str());
  return 0;
}

const CliCommandRegistration reg{"first-letters", "first-letters TEXT", FirstLettersCommand};

}  // namespace

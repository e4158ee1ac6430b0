// quelmar-cli unicode-hex encode|decode TEXT: a text to and from its Unicode form.
#include <cstdio>
#include <cstring>

#include "cli/cli_command.h"
#include "support/text.h"
#include "support/unicode_hex.h"

namespace {

// Takes exactly two arguments; the text goes from UTF-8 to GBK before encoding or decoding, and
// the result back to UTF-8 for printing.
int UnicodeHexCommand(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[0] == "encode") {
    std::printf("%s\n", GbkToUtf8(UnicodeHexEncode(Utf8ToGbk(args[1]))).c_str());
    return 0;
  }
  if (args.size() == 2 && args[0] == "decode") {
    std::printf("%s\n", GbkToUtf8(UnicodeHexDecode(Utf8ToGbk(args[1]))).c_str());
    return 0;
  }
  // Any other argument count or subcommand prints usage on stderr and returns 2, the tool's code
  // for a bad argument.
  std::fprintf(stderr, "usage: quelmar-cli unicode-hex encode|decode TEXT\n");
  return 2;
}

// Constructing this namespace-scope object during static initialisation adds the command to the
// registry before main looks it up by name.
const CliCommandRegistration reg{"unicode-hex", "unicode-hex encode|decode TEXT",
                                 UnicodeHexCommand};

}  // namespace

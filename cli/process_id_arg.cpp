/*
 * Wraps ProcessIdFromText so every command reports a bad --pid the same way, naming the command
 * and the largest accepted id.
 */
#include "cli/process_id_arg.h"

#include <cstdio>

#include "engine/process_access.h"

std::optional<uint32_t> ProcessIdArgument(const char* command, const std::string& text) {
  const std::optional<uint32_t> id = ProcessIdFromText(text);
  if (!id) {
    std::fprintf(stderr,
                 "quelmar-cli %s: '%s' is not a process id: --pid takes a decimal number from 1 to %lu\n",
                 command, text.c_str(), static_cast<unsigned long>(MaxProcessId()));
  }
  return id;
}

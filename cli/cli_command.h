// Commands of quelmar-cli register themselves; main.cpp dispatches by name.
#pragma once
#include <string>
#include <vector>

using CliCommandFn = int (*)(const std::vector<std::string>& args);

struct CliCommandRegistration {
  CliCommandRegistration(const char* name, const char* usage, CliCommandFn fn);
};

struct CliCommand {
  const char* name;
  const char* usage;
  CliCommandFn fn;
};

const std::vector<CliCommand>& CliCommands();

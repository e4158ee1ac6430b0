// The --pid argument of the commands that open a process.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The process id of `text`, or nothing after telling the user on stderr what is accepted:
// a plain decimal number within the platform's process ids. Anything else (a sign, blanks,
// a value that would have to be cut to fit) could name an unrelated process.
std::optional<uint32_t> ProcessIdArgument(const char* command, const std::string& text);

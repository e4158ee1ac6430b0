// Start and end of the program. ProgramStart returns only through EndProgram.
#pragma once
#include <cstdint>

[[noreturn]] void ProgramStart();
// Runs ExitCleanup, then ends the process with `exitCode` (every caller passes 0).
[[noreturn]] void EndProgram(uint32_t exitCode);

// Runs a helper program built beside this test program and waits for it to end.
#pragma once
#include <string>
#include <vector>

// The program's exit code, or -1 when it could not be started or did not end normally.
int RunHelperProgram(const std::string& stem, const std::vector<std::string>& args);

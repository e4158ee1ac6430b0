// Runs helper programs built beside this test program, one at a time or several at once.
#pragma once
#include <memory>
#include <string>
#include <vector>

// Whether `stem` was built beside this test program.
bool HelperProgramExists(const std::string& stem);

class HelperProgram {
 public:
  // Starts `stem` (`stem`.exe on Windows) from the folder of the running test program.
  HelperProgram(const std::string& stem, const std::vector<std::string>& args);
  ~HelperProgram();  // waits for it as Wait() does
  HelperProgram(const HelperProgram&) = delete;
  HelperProgram& operator=(const HelperProgram&) = delete;

  bool Started() const;
  // The program's exit code once it has ended; -1 when it could not be started or did not
  // end normally. A program still running after 60 s is killed (-1).
  int Wait();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Starts the program and waits for it: its exit code as HelperProgram::Wait gives it.
int RunHelperProgram(const std::string& stem, const std::vector<std::string>& args);

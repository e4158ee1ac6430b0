// A helper program started by a test, talked to through its standard input and output.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The path of a helper program built next to the running test program.
std::string HelperProgramPath(const std::string& stem);
// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

class ChildProcess {
 public:
  // `errorFile`, when given, receives the child's standard error (replaced); otherwise it
  // shares the test's.
  ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& errorFile = {});
  // Closes the child's input (which ends the helpers) and waits for it; kills it if it
  // does not end within a few seconds.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const;
  // Why the start failed (the system's error), for a test's failure message; empty after a start.
  std::string StartError() const;
  uint32_t Pid() const;  // the id the memory engine opens
  bool WriteLine(const std::string& line);
  bool ReadLine(std::string& line);  // blocks; false at the end of the output
  // Stops reading the child's output and closes this end of it, as a reader that goes away
  // does: the child's next write to it fails.
  void CloseOutput();
  // Closes the child's input and waits for it as the destructor does; its exit status, or
  // -1 when it had to be killed or never started.
  int Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

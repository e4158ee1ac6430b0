/*
 * Runs a helper program on Linux with its standard input and output joined to this process by
 * pipes, and reads its output line by line. The constructor forks and execs. Finish closes the
 * input pipe and polls waitpid for up to five seconds, then kills the child. The destructor calls
 * Finish and then closes the output pipe. All state lives in Impl, where -1 marks a closed
 * descriptor or an absent child.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/engine/child_process.h"

std::string HelperProgramPath(const std::string& stem) {
  char self[4096];
  // readlink does not add a terminator, so only the returned length n is used. On failure the bare
  // stem comes back.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return stem;
  std::string path(self, static_cast<size_t>(n));
  // Keeps the directory with its slash, so "/a/b/test" gives "/a/b/" + stem.
  return path.substr(0, path.rfind('/') + 1) + stem;
}

struct ChildProcess::Impl {
  pid_t pid = -1;
  int toChild = -1;
  int fromChild = -1;
  // Bytes read past the last returned newline, kept for the next ReadLine.
  std::string pending;
  int exitStatus = -1;
  bool waited = false;
  std::string startError;
};

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& errorFile)
    : impl_(std::make_unique<Impl>()) {
  int in[2], out[2];
  // O_CLOEXEC keeps these descriptors out of the exec'd program. The dup2 copies on 0 and 1 do not
  // carry the flag.
  if (pipe2(in, O_CLOEXEC) != 0) {
    impl_->startError = std::string("pipe failed: ") + std::strerror(errno);
    return;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    impl_->startError = std::string("pipe failed: ") + std::strerror(errno);
    close(in[0]);
    close(in[1]);
    return;
  }
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  // The argument vector is built before fork, so the child only calls dup2, open and execv.
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (!errorFile.empty()) {
      const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) dup2(err, 2);
    }
    execv(program.c_str(), argv.data());
    // A failed exec ends the child with 127, which Finish then reports.
    _exit(127);
  }
  // The parent closes the child's ends, so ReadLine sees end of file once the child exits and the
  // child sees end of input when toChild closes.
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    impl_->startError = std::string("fork failed: ") + std::strerror(errno);
    close(in[1]);
    close(out[0]);
    return;
  }
  impl_->pid = pid;
  impl_->toChild = in[1];
  impl_->fromChild = out[0];
}

ChildProcess::~ChildProcess() {
  Finish();
  if (impl_->fromChild >= 0) close(impl_->fromChild);
}

int ChildProcess::Finish() {
  if (impl_->toChild >= 0) {
    close(impl_->toChild);
    impl_->toChild = -1;
  }
  // A second call returns the status already stored. A child that never started gives -1.
  if (impl_->pid <= 0 || impl_->waited) return impl_->exitStatus;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (waitpid(impl_->pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(impl_->pid, SIGKILL);
      waitpid(impl_->pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child that was killed or ended by a signal reports -1.
  impl_->exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  impl_->waited = true;
  return impl_->exitStatus;
}

bool ChildProcess::Started() const { return impl_->pid > 0; }

std::string ChildProcess::StartError() const { return impl_->startError; }

uint32_t ChildProcess::Pid() const { return impl_->pid > 0 ? static_cast<uint32_t>(impl_->pid) : 0; }

bool ChildProcess::WriteLine(const std::string& line) {
  const std::string data = line + "\n";
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(impl_->toChild, data.data() + done, data.size() - done);
    // Zero or an error stops the write, for example once the child has closed its input.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void ChildProcess::CloseOutput() {
  if (impl_->fromChild >= 0) close(impl_->fromChild);
  impl_->fromChild = -1;
}

bool ChildProcess::ReadLine(std::string& line) {
  for (;;) {
    const size_t end = impl_->pending.find('\n');
    if (end != std::string::npos) {
      line = impl_->pending.substr(0, end);
      impl_->pending.erase(0, end + 1);
      return true;
    }
    char buffer[4096];
    const ssize_t n = read(impl_->fromChild, buffer, sizeof buffer);
    // Zero means the child closed its output and nothing is pending.
    if (n <= 0) return false;
    impl_->pending.append(buffer, static_cast<size_t>(n));
  }
}

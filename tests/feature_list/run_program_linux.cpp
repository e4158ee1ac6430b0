/*
 * Starts a helper program in a forked child with execv and reaps it by polling waitpid, killing it
 * after 60 seconds. The helper is looked for in the running test program's own folder, read from
 * /proc/self/exe. Wait stores the exit code and sets pid to -1, so any later Wait, and the
 * destructor's, returns the stored code without waiting again.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

#include "tests/feature_list/run_program.h"

namespace {
std::string BesideThisTest(const std::string& stem) {
  char self[PATH_MAX];
  // readlink writes no terminating zero, so n sets the string's length. When the link can't be
  // read, the bare stem goes to execv, which resolves it against the current folder.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return stem;
  std::string path(self, static_cast<std::size_t>(n));
  return path.substr(0, path.find_last_of('/') + 1) + stem;
}
}  // namespace

bool HelperProgramExists(const std::string& stem) { return access(BesideThisTest(stem).c_str(), X_OK) == 0; }

struct HelperProgram::Impl {
  pid_t pid = -1;
  int exitCode = -1;
};

HelperProgram::HelperProgram(const std::string& stem, const std::vector<std::string>& args)
    : impl_(std::make_unique<Impl>()) {
  const std::string path = BesideThisTest(stem);
  std::vector<std::string> argv = {path};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    execv(path.c_str(), pointers.data());
    // _exit skips the parent's atexit handlers and stream flushes in the child; 127 reports a
    // failed execv. A failed fork leaves pid at -1, so Started is false.
    _exit(127);
  }
  impl_->pid = child;
}

HelperProgram::~HelperProgram() { Wait(); }

bool HelperProgram::Started() const { return impl_->pid > 0; }

int HelperProgram::Wait() {
  if (impl_->pid <= 0) return impl_->exitCode;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t ended;
  // An EINTR retries. Any other waitpid error ends the loop with ended < 0 and gives -1, as death
  // by a signal does.
  while ((ended = waitpid(impl_->pid, &status, WNOHANG)) == 0 ||
         (ended < 0 && errno == EINTR)) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(impl_->pid, SIGKILL);
      waitpid(impl_->pid, &status, 0);
      impl_->pid = -1;
      return impl_->exitCode = -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  impl_->exitCode = ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  impl_->pid = -1;
  return impl_->exitCode;
}

int RunHelperProgram(const std::string& stem, const std::vector<std::string>& args) {
  return HelperProgram(stem, args).Wait();
}

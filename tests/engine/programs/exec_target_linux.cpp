// exec_target (native): one process id that first runs one program image and then another.
// "exec_target first" puts "first image" in a page of its own, prints "ready ADDRESS" (hex)
// and waits for a line; then it runs itself again as "exec_target later", which puts
// "later image" in a page of its own, prints "ready ADDRESS" and lives until its input ends.
// The process keeps its id and start time: only the memory behind them changes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  const bool first = argc >= 2 && std::strcmp(argv[1], "first") == 0;
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return 1;
  const char* text = first ? "first image" : "later image";
  std::memcpy(page, text, std::strlen(text));
  std::printf("ready %llx\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(page)));
  std::fflush(stdout);
  std::string line;
  if (!std::getline(std::cin, line)) return 0;
  if (first) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    char later[] = "later";
    char* args[] = {self, later, nullptr};
    execv(self, args);
    return 1;
  }
  while (std::getline(std::cin, line)) {
  }
  return 0;
}

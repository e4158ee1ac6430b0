// rebuilding_target: a memory target that behaves as a reloading game does. Arguments: an
// interval in milliseconds, then values in hexadecimal ("0000F03F"). Each value lives in a
// block of its own; every interval the target builds every block anew at a new address
// with the original value and wipes and frees the old ones. It prints "ready PID", then
// answers on its input:
//   "state"          -> "state GENERATION HEX1 HEX2 …", the values as they are now
//   "hold"           -> "ok": builds nothing anew from now on
//   "change I HEX"   -> "ok": writes bytes over value I (1-based), as the game changing it
// The values arrive as hexadecimal text and are decoded byte by byte into each new block,
// so no other copy of them lies in the target's memory.
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kBlock = 4096;
constexpr size_t kOffset = 64;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

size_t Decode(const char* hex, volatile unsigned char* out) {
  size_t n = 0;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out[n++] = static_cast<unsigned char>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1]));
  return n;
}

struct Game {
  std::mutex mutex;
  std::vector<const char*> hex;
  std::vector<unsigned char*> blocks;
  std::vector<size_t> lengths;
  long generation = 0;

  void Build() {
    std::vector<unsigned char*> fresh;
    for (size_t i = 0; i < hex.size(); ++i) {
      auto* block = static_cast<unsigned char*>(std::calloc(1, kBlock));
      lengths[i] = Decode(hex[i], block + kOffset);
      fresh.push_back(block);
    }
    for (unsigned char* old : blocks) {
      volatile unsigned char* wipe = old;
      for (size_t j = 0; j < kBlock; ++j) wipe[j] = 0;
      std::free(old);
    }
    blocks = fresh;
    ++generation;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int intervalMs = std::atoi(argv[1]);
  Game game;
  for (int i = 2; i < argc; ++i) game.hex.push_back(argv[i]);
  game.lengths.resize(game.hex.size());
  game.Build();
  std::atomic<bool> hold{false}, quit{false};
  std::thread rebuilder([&] {
    auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs);
    while (!quit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (hold || std::chrono::steady_clock::now() < next) continue;
      std::lock_guard<std::mutex> lock(game.mutex);
      game.Build();
      next = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs);
    }
  });
#ifdef _WIN32
  std::printf("ready %d\n", _getpid());
#else
  std::printf("ready %d\n", static_cast<int>(getpid()));
#endif
  std::fflush(stdout);
  char line[512];
  while (std::fgets(line, sizeof line, stdin)) {
    std::lock_guard<std::mutex> lock(game.mutex);
    if (std::strncmp(line, "state", 5) == 0) {
      std::string reply = "state " + std::to_string(game.generation);
      for (size_t i = 0; i < game.blocks.size(); ++i) {
        reply += ' ';
        for (size_t j = 0; j < game.lengths[i]; ++j) {
          char two[3];
          std::snprintf(two, sizeof two, "%02X", game.blocks[i][kOffset + j]);
          reply += two;
        }
      }
      std::printf("%s\n", reply.c_str());
    } else if (std::strncmp(line, "hold", 4) == 0) {
      hold = true;
      std::printf("ok\n");
    } else if (std::strncmp(line, "change ", 7) == 0) {
      char* rest = nullptr;
      const long index = std::strtol(line + 7, &rest, 10);
      while (rest && *rest == ' ') ++rest;
      if (index >= 1 && static_cast<size_t>(index) <= game.blocks.size() && rest) {
        std::string hex(rest);
        while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
        Decode(hex.c_str(), game.blocks[index - 1] + kOffset);
      }
      std::printf("ok\n");
    } else if (std::strncmp(line, "quit", 4) == 0) {
      break;
    }
    std::fflush(stdout);
  }
  quit = true;
  rebuilder.join();
  return 0;
}

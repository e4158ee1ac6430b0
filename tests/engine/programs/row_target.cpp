// row_target: a memory target for whole feature rows. Each argument is a value in
// hexadecimal ("0000F03F"); the target plants the values one after another in a block of
// private memory, 32 zero bytes around each, prints where ("region rows …", "plant vN …",
// as memory_target does), then answers "read ADDRESS LENGTH" until its input ends.
// The values arrive as hexadecimal text and are decoded byte by byte into the block, so
// no other copy of them lies in the target's memory.
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/engine/programs/target_plan.h"

namespace {

constexpr size_t kGap = 32;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

}  // namespace

int main(int argc, char** argv) {
  size_t size = kGap;
  for (int i = 1; i < argc; ++i) size += std::strlen(argv[i]) / 2 + kGap;
  auto* block = static_cast<unsigned char*>(std::calloc(size, 1));
  if (!block) return 1;
  std::printf("region rows %llx %zx\n", target_plan::Address(block), size);
  size_t at = kGap;
  for (int i = 1; i < argc; ++i) {
    const size_t length = std::strlen(argv[i]) / 2;
    volatile unsigned char* out = block + at;
    for (size_t j = 0; j < length; ++j) {
      const int high = HexDigit(argv[i][2 * j]), low = HexDigit(argv[i][2 * j + 1]);
      if (high < 0 || low < 0) return 2;
      out[j] = static_cast<unsigned char>(high * 16 + low);
    }
    std::printf("plant v%d %llx %zx\n", i - 1, target_plan::Address(block + at), length);
    at += length + kGap;
  }
  std::printf("ready %d\n", ProcessId());
  std::fflush(stdout);
  target_plan::ServeReadCommands();
  std::free(block);
  return 0;
}

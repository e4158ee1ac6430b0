// hits_target: a memory target for the narrowing search. Arguments: pairs of a value in
// hexadecimal and a count ("7B000000 50"). Each value is planted count times, 64 bytes
// apart from an aligned place on, then once more 2 bytes past an aligned place, in one
// block of its own per value. It prints "region values ADDRESS SIZE" for all the blocks
// together, "region gK ADDRESS SIZE" for the K-th value's block (copies at ADDRESS + 64·i,
// the unaligned one at ADDRESS + 64·count + 2), "ready PID", then answers on its input:
//   "read ADDRESS LENGTH"  -> "bytes HEX" (hexadecimal), its own memory
//   "set ADDRESS HEX"      -> "ok": writes the bytes there, as the game changing a value
// The values arrive as hexadecimal text and are decoded byte by byte into place, so no other
// copy of them lies in the target's memory.
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kStride = 64;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

size_t Decode(const char* hex, volatile unsigned char* out) {
  size_t n = 0;
  for (size_t i = 0; hex[i] && hex[i + 1] && hex[i] != '\n' && hex[i] != '\r'; i += 2) {
    out[n++] = static_cast<unsigned char>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1]));
  }
  return n;
}

unsigned long long Address(const void* p) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

int main(int argc, char** argv) {
  const int groups = (argc - 1) / 2;
  std::vector<size_t> sizes;
  size_t total = 0;
  for (int k = 0; k < groups; ++k) {
    const size_t count = std::strtoull(argv[2 + 2 * k], nullptr, 10);
    sizes.push_back((count + 1) * kStride);
    total += sizes.back();
  }
  // One zeroed block for all the values, 64-byte aligned.
  auto* block = static_cast<unsigned char*>(std::calloc(1, total + kStride));
  unsigned char* base = block + (kStride - Address(block) % kStride) % kStride;
  unsigned char* at = base;
  for (int k = 0; k < groups; ++k) {
    const size_t count = sizes[k] / kStride - 1;
    for (size_t i = 0; i < count; ++i) Decode(argv[1 + 2 * k], at + i * kStride);
    Decode(argv[1 + 2 * k], at + count * kStride + 2);
    std::printf("region g%d %llx %zx\n", k, Address(at), sizes[k]);
    at += sizes[k];
  }
  std::printf("region values %llx %zx\n", Address(base), total);
  std::printf("ready %d\n", static_cast<int>(getpid()));
  std::fflush(stdout);

  char line[512];
  while (std::fgets(line, sizeof line, stdin)) {
    unsigned long long address = 0;
    size_t length = 0;
    int used = 0;
    if (std::sscanf(line, "set %llx %n", &address, &used) == 1 && used > 0) {
      Decode(line + used, reinterpret_cast<volatile unsigned char*>(static_cast<uintptr_t>(address)));
      std::printf("ok\n");
      std::fflush(stdout);
    } else if (std::sscanf(line, "read %llx %zx", &address, &length) == 2) {
      const auto* p = reinterpret_cast<const volatile unsigned char*>(static_cast<uintptr_t>(address));
      std::string hex;
      char digits[3];
      for (size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", p[i]);
        hex += digits;
      }
      std::printf("bytes %s\n", hex.c_str());
      std::fflush(stdout);
    } else if (std::strncmp(line, "quit", 4) == 0) {
      break;
    }
  }
  std::free(block);
  return 0;
}

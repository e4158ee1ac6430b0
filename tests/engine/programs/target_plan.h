// What the memory targets plant, where: shared by the targets and the tests that scan them.
// Every region is private memory of its own; offsets are from the region's start.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace target_plan {

using namespace std::string_view_literals;

constexpr size_t kPage = 4096;
constexpr size_t kTextSize = 64 * 1024;      // "text": read-write
constexpr size_t kSplitSize = 2 * kPage;     // "split": page 0 read-write, page 1 read-only
constexpr size_t kBigSize = 40u << 20;       // "big": read-write, far larger than a read chunk
constexpr unsigned char kBigFiller = 0xCC;   // "big" is filled with this byte
// One page each: "noaccess" (no access), "execonly" (execute only), "exec" (read, write,
// execute); Windows adds "guard" (read-write guard page) and "reserved" (never committed).
// "high" (one page at or above 0x80000000) exists when the address space allows it;
// "wide" (one page at or above 4 GiB) exists in 64-bit targets.
// Started with --broad N, a target also holds "broad": N copies of kBroadWord back to back,
// more matches than one search may keep.
inline constexpr std::string_view kBroadWord = "BroadHit"sv;

struct Plant {
  const char* name;
  const char* region;
  size_t offset;
  std::string_view bytes;
};

inline constexpr Plant kPlants[] = {
    {"abc9", "text", 0x100, "abcabcabc"sv},
    {"aaaa", "text", 0x200, "aaaa"sv},
    {"case", "text", 0x300, "<Abc>"sv},
    {"noterm", "text", 0x400, "NoTerminatorHereXYZ"sv},
    {"gbk", "text", 0x500, "\xd5\xf2\xbb\xea\xbb\xa8\xd7\xb9zhhz-q1"sv},  // 镇魂花坠zhhz-q1
    {"utf16", "text", 0x600, "\x2d\x4e\x87\x65\x4b\x6d\xd5\x8b\x51\x00"sv},  // 中文测试Q, UTF-16LE
    {"double1", "text", 0x708, "\x00\x00\x00\x00\x00\x00\xf0\x3f"sv},      // 1.0
    {"double15", "text", 0x718, "\x00\x00\x00\x00\x00\x00\xf8\x3f"sv},     // 1.5
    {"shorter", "text", 0x800, "LongerValueToShorten"sv},
    {"bytes", "text", 0x900, "\x5a\xa5\x00\x00\xf0\x3f\xa5\x5a\x0f\xde\x3f"sv},
    {"apply1", "text", 0xA00, "FeatureSearchOne"sv},
    {"apply2", "text", 0xA40, "FeatureSearchTwo"sv},
    {"apply3", "text", 0xA80, "FeatureSearchThree"sv},
    {"repeat1", "text", 0xB00, "RepeatMe"sv},
    {"repeat2", "text", 0xB20, "RepeatMe"sv},
    {"splitA", "split", kPage - 5, "SPLIT"sv},
    {"splitB", "split", kPage, "PATTERN"sv},
    {"readonly", "split", kPage + 0x100, "ReadOnlyValue#1"sv},
    {"bigstart", "big", 0, "ChunkEdgeValue"sv},
    {"edge4m", "big", (4u << 20) - 7, "ChunkEdgeValue"sv},
    {"edge16m", "big", (16u << 20) - 3, "ChunkEdgeValue"sv},
    {"bigend", "big", kBigSize - 12, "BigRegionEnd"sv},
    {"noaccess", "noaccess", 0x10, "HiddenNoAccess"sv},
    {"execonly", "execonly", 0x10, "HiddenExecOnly"sv},
    {"exec", "exec", 0x10, "VisibleExecRW"sv},
    {"guard", "guard", 0x10, "HiddenGuardPage"sv},
    {"high", "high", 0x10, "HighAddressValue"sv},
    {"wide", "wide", 0x10, "WideAddressValue"sv},
};

}  // namespace target_plan

namespace target_plan {

// Copies a planted value byte by byte. A vector copy would leave the value in a vector
// register, and a register dump (a signal, a context switch under Wine) could then put a
// stray copy of it on some stack.
inline void PlantBytes(unsigned char* at, std::string_view bytes) {
  volatile unsigned char* out = at;
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<unsigned char>(bytes[i]);
}

// Fills memory with something like a game's data: zero words, small integers, doubles and
// arbitrary bytes, eight bytes at a time (the benchmarks' bulk memory).
inline void FillLikeGameMemory(unsigned char* p, size_t n, unsigned seed) {
  unsigned long long state = seed * 2654435761ull + 1;
  for (size_t i = 0; i + 8 <= n; i += 8) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const unsigned long long r = state >> 16;
    unsigned long long word = 0;
    switch (r & 3) {
      case 0: word = 0; break;
      case 1: word = (r >> 8) & 0xFFFF; break;
      case 2: {
        const double d = static_cast<double>((r >> 8) & 0x3FF) / 4.0;
        __builtin_memcpy(&word, &d, 8);
        break;
      }
      default: word = state; break;
    }
    __builtin_memcpy(p + i, &word, 8);
  }
}

struct Region {
  unsigned char* base;
  size_t size;
};

inline unsigned long long Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Prints where each region and each planted value lies, for the test that scans the target.
inline void PrintPlan(const std::map<std::string, Region>& regions) {
  for (const auto& [name, region] : regions) {
    std::printf("region %s %llx %zx\n", name.c_str(), Address(region.base), region.size);
  }
  for (const Plant& plant : kPlants) {
    const auto it = regions.find(plant.region);
    if (it == regions.end()) continue;
    std::printf("plant %s %llx %zx\n", plant.name, Address(it->second.base) + plant.offset,
                plant.bytes.size());
  }
}

// The "broad" region's content: kBroadWord again and again, each byte read and written on
// its own, so that the whole word never sits in a register that could be saved somewhere.
inline void FillBroad(unsigned char* at, size_t copies) {
  const volatile char* word = kBroadWord.data();
  volatile unsigned char* out = at;
  for (size_t i = 0; i < copies; ++i) {
    for (size_t j = 0; j < kBroadWord.size(); ++j) out[i * kBroadWord.size() + j] = static_cast<unsigned char>(word[j]);
  }
}

// Answers "read ADDRESS LENGTH" (hexadecimal) with "bytes HEX" from this process's own memory,
// so that a test can check what a write did, and "count ADDRESS LENGTH HEX" with "count N",
// the number of non-overlapping copies of those bytes in the range, for ranges too large to
// send back; until "quit" or the end of input.
inline void ServeReadCommands() {
  char line[256];
  while (std::fgets(line, sizeof line, stdin)) {
    unsigned long long address = 0;
    size_t length = 0;
    char hexPattern[129] = {};
    if (std::sscanf(line, "count %llx %zx %128s", &address, &length, hexPattern) == 3) {
      // The pattern is the value a test is about to search for, so it must leave no copy
      // behind in this process's private memory: its bytes are kept and compared one at a
      // time through volatile accesses and wiped afterwards.
      volatile unsigned char pattern[64] = {};
      size_t n = 0;
      for (size_t i = 0; hexPattern[i] && hexPattern[i + 1] && n < sizeof pattern; i += 2) {
        const char digits[3] = {hexPattern[i], hexPattern[i + 1], 0};
        pattern[n++] = static_cast<unsigned char>(std::strtoul(digits, nullptr, 16));
      }
      const volatile unsigned char* p = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(address));
      size_t count = 0;
      for (size_t at = 0; n > 0 && at + n <= length;) {
        size_t same = 0;
        while (same < n && p[at + same] == pattern[same]) ++same;
        if (same == n) {
          ++count;
          at += n;
        } else {
          ++at;
        }
      }
      for (size_t i = 0; i < sizeof pattern; ++i) pattern[i] = 0;
      for (size_t i = 0; i < sizeof hexPattern; ++i) static_cast<volatile char*>(hexPattern)[i] = 0;
      std::printf("count %zu\n", count);
      std::fflush(stdout);
    } else if (std::sscanf(line, "read %llx %zx", &address, &length) == 2) {
      const auto* p = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(address));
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
}

}  // namespace target_plan

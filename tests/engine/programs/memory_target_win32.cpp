// memory_target (Windows): plants known values in private memory regions of its own (see
// target_plan.h), prints where, then answers "read ADDRESS LENGTH" from its own memory so
// that tests can check bytes without going through the engine. "quit" or end of input ends
// it. With --broad N it also holds N back-to-back copies of one value. With --bulk MIB it
// only fills that much memory for the timing program. Started as a
// large-address-aware copy, it also places one page at or above 0x80000000 ("high").
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "tests/engine/programs/target_plan.h"

namespace {

using target_plan::Address;
using target_plan::Region;

unsigned char* Alloc(size_t size, DWORD protect, DWORD type = MEM_COMMIT | MEM_RESERVE) {
  return static_cast<unsigned char*>(VirtualAlloc(nullptr, size, type, protect));
}

// One committed read-write range between 2 and 4 GiB, or null when the address space has
// none free. The free ranges there are looked up rather than one fixed address asked for:
// whatever else this process holds (the "broad" region, the runtime's heaps) may take any
// given address, and a top-down allocation of a 64-bit process lands far above 4 GiB.
unsigned char* AllocBetween2And4GiB(size_t size) {
  constexpr uintptr_t kLow = uintptr_t{0x80000000u};
  constexpr unsigned long long kHigh = 0x100000000ull;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const uintptr_t granularity = info.dwAllocationGranularity;
  uintptr_t at = kLow;
  MEMORY_BASIC_INFORMATION mbi;
  while (Address(reinterpret_cast<void*>(at)) < kHigh &&
         VirtualQuery(reinterpret_cast<void*>(at), &mbi, sizeof mbi) == sizeof mbi) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(mbi.BaseAddress);
    const uintptr_t end = start + mbi.RegionSize;
    if (mbi.State == MEM_FREE) {
      const uintptr_t from = start < kLow ? kLow : start;
      const uintptr_t aligned = (from + granularity - 1) / granularity * granularity;
      if (aligned + size <= end && Address(reinterpret_cast<void*>(aligned + size)) <= kHigh) {
        void* p = VirtualAlloc(reinterpret_cast<void*>(aligned), size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (p) return static_cast<unsigned char*>(p);
      }
    }
    if (end <= at) break;
    at = end;
  }
  return nullptr;
}

void Protect(unsigned char* at, size_t size, DWORD protect) {
  DWORD old = 0;
  VirtualProtect(at, size, protect, &old);
}

int Bulk(size_t mebibytes) {
  constexpr size_t kRegion = 32u << 20;
  size_t left = mebibytes << 20;
  for (unsigned n = 0; left > 0; ++n) {
    const size_t size = left < kRegion ? left : kRegion;
    unsigned char* p = Alloc(size, PAGE_READWRITE);
    if (!p) return 1;
    target_plan::FillLikeGameMemory(p, size, n);
    std::printf("region bulk%u %llx %zx\n", n, Address(p), size);
    left -= size;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--bulk") == 0) {
    if (Bulk(std::strtoull(argv[2], nullptr, 10)) != 0) return 1;
  } else {
    using namespace target_plan;
    std::map<std::string, Region> regions;
    if (argc >= 3 && std::strcmp(argv[1], "--broad") == 0) {
      const size_t copies = std::strtoull(argv[2], nullptr, 10);
      const size_t size = copies * kBroadWord.size();
      regions["broad"] = {Alloc(size, PAGE_READWRITE), size};
      if (regions["broad"].base) FillBroad(regions["broad"].base, copies);
    }
    regions["text"] = {Alloc(kTextSize, PAGE_READWRITE), kTextSize};
    regions["split"] = {Alloc(kSplitSize, PAGE_READWRITE), kSplitSize};
    regions["big"] = {Alloc(kBigSize, PAGE_READWRITE), kBigSize};
    regions["noaccess"] = {Alloc(kPage, PAGE_READWRITE), kPage};
    regions["execonly"] = {Alloc(kPage, PAGE_READWRITE), kPage};
    regions["exec"] = {Alloc(kPage, PAGE_EXECUTE_READWRITE), kPage};
    regions["guard"] = {Alloc(kPage, PAGE_READWRITE), kPage};
    regions["reserved"] = {Alloc(kTextSize, PAGE_READWRITE, MEM_RESERVE), kTextSize};
    // Between 2 and 4 GiB, where an address's text is negative: such addresses exist in a
    // 64-bit process, and in a 32-bit one only when it is large-address-aware.
    unsigned char* high = AllocBetween2And4GiB(kPage);
    if (high) regions["high"] = {high, kPage};
#ifdef _WIN64
    // Above 4 GiB, where an address keeps its full 64-bit value; Wine hands out addresses
    // below 4 GiB unless asked for the top of the address space.
    unsigned char* wide = Alloc(kPage, PAGE_READWRITE, MEM_COMMIT | MEM_RESERVE | MEM_TOP_DOWN);
    if (wide && Address(wide) >= 0x100000000ull) regions["wide"] = {wide, kPage};
#endif
    for (auto it = regions.begin(); it != regions.end();) {
      it = it->second.base ? std::next(it) : regions.erase(it);
    }
    if (regions.count("big")) std::memset(regions["big"].base, kBigFiller, kBigSize);
    for (const Plant& plant : kPlants) {
      if (regions.count(plant.region) && std::strcmp(plant.region, "reserved") != 0) {
        PlantBytes(regions[plant.region].base + plant.offset, plant.bytes);
      }
    }
    if (regions.count("split")) Protect(regions["split"].base + kPage, kPage, PAGE_READONLY);
    if (regions.count("noaccess")) Protect(regions["noaccess"].base, kPage, PAGE_NOACCESS);
    if (regions.count("execonly")) Protect(regions["execonly"].base, kPage, PAGE_EXECUTE);
    if (regions.count("guard")) Protect(regions["guard"].base, kPage, PAGE_READWRITE | PAGE_GUARD);
    PrintPlan(regions);
  }
  std::printf("ready %lu\n", GetCurrentProcessId());
  std::fflush(stdout);

  target_plan::ServeReadCommands();
  return 0;
}

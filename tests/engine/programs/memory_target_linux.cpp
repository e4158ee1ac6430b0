// memory_target (native): plants known values in private memory regions of its own (see
// target_plan.h), prints where, then answers "read ADDRESS LENGTH" from its own memory so
// that tests can check bytes without going through the engine. "quit" or end of input ends
// it. With --broad N it also holds N back-to-back copies of one value. With --bulk MIB it
// only fills that much memory for the benchmarks.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "tests/engine/programs/target_plan.h"

namespace {

using target_plan::Address;
using target_plan::Region;

// A mapping between two inaccessible pages, so that the kernel never merges it with a
// neighbour: each region stays a mapping of its own.
unsigned char* Map(size_t size, int protection) {
  constexpr size_t kPage = target_plan::kPage;
  void* p = mmap(nullptr, size + 2 * kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  unsigned char* base = static_cast<unsigned char*>(p) + kPage;
  return mprotect(base, size, protection) == 0 ? base : nullptr;
}

unsigned char* MapAt(uintptr_t address, size_t size, int protection) {
  void* p = mmap(reinterpret_cast<void*>(address), size, protection,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

void PlantValue(const Region& region, const target_plan::Plant& plant) {
  target_plan::PlantBytes(region.base + plant.offset, plant.bytes);
}

int Bulk(size_t mebibytes) {
  constexpr size_t kRegion = 64u << 20;
  size_t left = mebibytes << 20;
  for (unsigned n = 0; left > 0; ++n) {
    const size_t size = left < kRegion ? left : kRegion;
    unsigned char* p = Map(size, PROT_READ | PROT_WRITE);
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
      regions["broad"] = {Map(size, PROT_READ | PROT_WRITE), size};
      if (regions["broad"].base) FillBroad(regions["broad"].base, copies);
    }
    regions["text"] = {Map(kTextSize, PROT_READ | PROT_WRITE), kTextSize};
    regions["split"] = {Map(kSplitSize, PROT_READ | PROT_WRITE), kSplitSize};
    regions["big"] = {Map(kBigSize, PROT_READ | PROT_WRITE), kBigSize};
    regions["noaccess"] = {Map(kPage, PROT_READ | PROT_WRITE), kPage};
    regions["execonly"] = {Map(kPage, PROT_READ | PROT_WRITE), kPage};
    regions["exec"] = {Map(kPage, PROT_READ | PROT_WRITE | PROT_EXEC), kPage};
    // Below 4 GiB but at or above 0x80000000: its address text is negative.
    regions["high"] = {MapAt(0x90000000u, kPage, PROT_READ | PROT_WRITE), kPage};
    // An ordinary 64-bit mapping lies far above 4 GiB.
    regions["wide"] = {Map(kPage, PROT_READ | PROT_WRITE), kPage};
    for (auto it = regions.begin(); it != regions.end();) {
      it = it->second.base ? std::next(it) : regions.erase(it);
    }
    if (regions.count("big")) std::memset(regions["big"].base, kBigFiller, kBigSize);
    for (const Plant& plant : kPlants) {
      if (regions.count(plant.region)) PlantValue(regions[plant.region], plant);
    }
    if (regions.count("split")) mprotect(regions["split"].base + kPage, kPage, PROT_READ);
    if (regions.count("noaccess")) mprotect(regions["noaccess"].base, kPage, PROT_NONE);
    if (regions.count("execonly")) mprotect(regions["execonly"].base, kPage, PROT_EXEC);
    PrintPlan(regions);
  }
  std::printf("ready %d\n", static_cast<int>(getpid()));
  std::fflush(stdout);

  target_plan::ServeReadCommands();
  return 0;
}

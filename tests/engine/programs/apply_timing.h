// Timing a feature's application against one plain read of the same memory, for both
// builds' benchmark programs (and, at the end, the favourites all at once against one by
// one): a text row of five pairs (two of them chains: the later pair
// searches what the earlier one wrote) or of its first pair alone, planted a few hundred
// times across the target's memory before every round, applied pair by pair (a scan each,
// as before the one pass) or in one pass; with the longest time between two handlings of
// window messages.
#pragma once
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/feature_application.h"
#include "engine/in_memory_view.h"
#include "engine/message_pump.h"
#include "engine/pair_batch.h"
#include "tests/engine/programs/plain_read.h"

namespace apply_timing {

inline std::vector<ValuePair> BenchRow(size_t pairs) {
  std::vector<ValuePair> row = {
      {Utf8ToGbk("镇魂花坠zhhz"), Utf8ToGbk("破幻花链zhhz")},
      {Utf8ToGbk("破幻花链zhhz"), Utf8ToGbk("天罡花链zhhz")},
      {"QuelmarBench3", "QuelmarBenchX"},
      {"QuelmarBenchX", "QuelmarBenchY"},
      {"BenchFive#5", "BenchFive#6"},
  };
  row.resize(std::min(pairs, row.size()));
  return row;
}

// Addresses spread over the target's larger searchable regions, 8-byte aligned.
inline std::vector<uint64_t> PlantAddresses(ProcessAccess& process, size_t count) {
  uint64_t total = 0;
  const std::vector<MemoryRegion> regions = LargeSearchableRegions(process, total);
  std::vector<uint64_t> at;
  if (total == 0) return at;
  const uint64_t step = total / count;
  uint64_t offset = step / 2;
  for (const MemoryRegion& r : regions) {
    for (; offset + 64 < r.size && at.size() < count; offset += step) at.push_back((r.base + offset) & ~uint64_t{7});
    offset = offset >= r.size ? offset - r.size : 0;
  }
  return at;
}

// Puts the first pairs' search texts back at the plant addresses (pairs 1, 3 and 5 in turn).
inline void Plant(ProcessAccess& process, const std::vector<uint64_t>& at) {
  const std::vector<ValuePair> row = BenchRow(5);
  const size_t planted[] = {0, 2, 4};
  for (size_t i = 0; i < at.size(); ++i) {
    const Text& text = row[planted[i % 3]].search;
    process.Write(at[i], text.data(), text.size());
  }
}

struct Figures {
  double applySeconds = 0;
  double cpuSeconds = 0;  // of this process, all its threads, during the application
  double longestGapSeconds = 0;
  size_t addresses = 0;
  BatchStats stats;
};

inline Figures TimeApply(uint32_t pid, size_t pairs, bool onePass, size_t chunkBytes,
                         const std::vector<uint64_t>& plants, bool readAhead = ScanOptions{}.readAhead) {
  Figures figures;
  {
    const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(pid);
    Plant(*process, plants);
  }
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  const Clock::time_point start = last;
  const std::clock_t cpuStart = std::clock();
  SetMessagePumpHook([&] {
    const Clock::time_point now = Clock::now();
    figures.longestGapSeconds = std::max(figures.longestGapSeconds, std::chrono::duration<double>(now - last).count());
    last = now;
  });
  {
    const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(pid);
    ScanOptions options{chunkBytes};
    options.readAhead = readAhead;
    PairBatch batch(*process, ValueKind::Text, BenchRow(pairs), options, onePass);
    for (size_t i = 0; i < batch.Size(); ++i) {
      AddressList list;
      figures.addresses += batch.Apply(i, list).addresses;
    }
    figures.stats = batch.Stats();
  }
  const Clock::time_point end = Clock::now();
  SetMessagePumpHook({});
  figures.longestGapSeconds = std::max(figures.longestGapSeconds, std::chrono::duration<double>(end - last).count());
  figures.applySeconds = std::chrono::duration<double>(end - start).count();
  figures.cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  return figures;
}

inline double TimeRead(uint32_t pid, size_t chunkBytes) {
  const auto start = std::chrono::steady_clock::now();
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(pid);
  PlainRead(*process, chunkBytes);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace apply_timing

// ---- every favourite at once ------------------------------------------------------------

namespace apply_timing {

// 20 favourites of three pairs each: ten text features, five byte arrays, five doubles, with
// values a game holds once or a few times (the searches planted across the target).
inline std::vector<FeatureRow> BenchFavourites() {
  std::vector<FeatureRow> rows;
  for (int i = 0; i < 20; ++i) {
    FeatureRow row;
    row.功能名称 = Utf8ToGbk("收藏") + std::to_string(i + 1);
    for (int k = 1; k <= 3; ++k) {
      const std::string tag = std::to_string(i) + "_" + std::to_string(k);
      if (i < 10) {
        row.类型 = Utf8ToGbk("文本型");
        row.Search(k) = Utf8ToGbk("镇魂花坠") + "F" + tag;
        row.Replace(k) = Utf8ToGbk("天罡花链") + "F" + tag;
      } else if (i < 15) {
        row.类型 = Utf8ToGbk("字节数组");
        char hex[64];
        std::snprintf(hex, sizeof hex, "C7 5E %02X %02X A9 3D 11 E4", i, k);
        row.Search(k) = hex;
        std::snprintf(hex, sizeof hex, "C7 5E %02X %02X A9 3D 11 E5", i, k);
        row.Replace(k) = hex;
      } else {
        row.类型 = Utf8ToGbk("双浮点数");
        row.Search(k) = std::to_string(98765 + 10 * i + k) + ".4321";
        row.Replace(k) = std::to_string(98765 + 10 * i + k) + ".5";
      }
    }
    rows.push_back(row);
  }
  return rows;
}

// Puts the favourites' search values back at the plant addresses, each pair in turn.
inline void PlantFavourites(ProcessAccess& process, const std::vector<uint64_t>& at) {
  std::vector<Bytes> values;
  for (const FeatureRow& row : BenchFavourites()) {
    const ValueKind kind = *ValueKindOfType(row.类型);
    for (int k = 1; k <= FeatureRow::kPairs; ++k) {
      if (!row.Search(k).empty()) values.push_back(EncodeValue(kind, row.Search(k)));
    }
  }
  for (size_t i = 0; i < at.size(); ++i) {
    const Bytes& value = values[i % values.size()];
    process.Write(at[i], value.data(), value.size());
  }
}

enum class FavouritesWay { OneByOne, OnePass, Kept };

// Applies the bench favourites as the main window would, each by its own double-click, all
// with "全部修改", or all kept on (one pass of the kept favourites), after planting their
// values.
inline Figures TimeFavourites(uint32_t pid, FavouritesWay way, const std::vector<uint64_t>& plants,
                              const ScanOptions& options = {}) {
  Figures figures;
  {
    const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(pid);
    PlantFavourites(*process, plants);
  }
  const std::vector<FeatureRow> rows = BenchFavourites();
  InMemoryModificationView view;
  ProcessMemory engine;
  const ProcessIdentity target = IdentifyProcess(pid);
  MainModifier modifier(view, engine, [target] { return target; });
  modifier.SetScanOptions(options);
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  const Clock::time_point start = last;
  const std::clock_t cpuStart = std::clock();
  SetMessagePumpHook([&] {
    const Clock::time_point now = Clock::now();
    figures.longestGapSeconds = std::max(figures.longestGapSeconds, std::chrono::duration<double>(now - last).count());
    last = now;
  });
  if (way == FavouritesWay::OnePass) {
    modifier.SetApplyBusy(true);
    for (const FavouriteOutcome& f : modifier.ApplyAllFeatures(rows).favourites) {
      for (const PairOutcome& p : f.outcome.pairs) figures.addresses += p.addresses;
    }
  } else if (way == FavouritesWay::Kept) {
    std::vector<KeptRow> kept;
    for (size_t i = 0; i < rows.size(); ++i) kept.push_back({static_cast<int32_t>(i + 1), rows[i]});
    modifier.SetApplyBusy(true);
    for (const FavouriteOutcome& f : modifier.KeepPass(kept).favourites) {
      for (const PairOutcome& p : f.outcome.pairs) figures.addresses += p.addresses;
    }
  } else {
    for (size_t i = 0; i < rows.size(); ++i) {
      modifier.SetApplyBusy(true);
      for (const PairOutcome& p : modifier.ApplyFeature(static_cast<int>(i) + 1, rows).pairs) figures.addresses += p.addresses;
    }
  }
  const Clock::time_point end = Clock::now();
  SetMessagePumpHook({});
  figures.longestGapSeconds = std::max(figures.longestGapSeconds, std::chrono::duration<double>(end - last).count());
  figures.applySeconds = std::chrono::duration<double>(end - start).count();
  figures.cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  return figures;
}

}  // namespace apply_timing

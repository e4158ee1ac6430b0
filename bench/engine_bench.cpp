// Benchmarks of the memory engine.
//   FindAll over a child process holding 1 GiB of private memory, against plainly reading
//   the same regions with the same calls (the physical limit), for several chunk sizes;
//   the in-buffer search against glibc memmem on the same buffers, for a rare-first-byte
//   text, a zero-led byte array in zero-filled memory and a double;
//   the extra memory a scan takes (its buffer, and the rise of the process's peak RSS);
//   a feature of five pairs (and of its first pair alone) applied to a child holding 512 MiB,
//   pair by pair with 1 MiB chunks as before and in one pass (reading in turn, and reading
//   the next chunk ahead on a second thread), against one plain read;
//   20 favourites of 60 pairs on the same child, one by one (a double-click each) against
//   all in one pass ("全部修改") and one pass of them kept on, against one plain read; the
//   kept pass also prints its share of one processor when it comes every 10 s;
//   the narrowing search on the same child: a first search for an integer, a double and a
//   text against one plain read, and a search again among 1 000, 100 000 and 1 000 000
//   hits (spread over the whole child, or packed) beside one plain read, with the bytes a
//   hit holds.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/mman.h>

#include "engine/byte_search.h"
#include "engine/find_all.h"
#include "engine/message_pump.h"
#include "engine/value_encoding.h"
#include "tests/engine/programs/apply_timing.h"
#include "tests/engine/programs/hit_timing.h"
#include "tests/engine/programs/plain_read.h"
#include "tests/engine/programs/target_plan.h"

namespace {

constexpr size_t kTargetBytes = size_t{1} << 30;

// A child process with kTargetBytes of game-like private memory; it lives until the
// benchmarks end.
class BulkTarget {
 public:
  explicit BulkTarget(size_t targetBytes = kTargetBytes) {
    int ready[2], hold[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(hold[1]);
      constexpr size_t kRegion = size_t{64} << 20;
      for (size_t done = 0, n = 0; done < targetBytes; done += kRegion, ++n) {
        void* p = mmap(nullptr, kRegion, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) _exit(1);
        target_plan::FillLikeGameMemory(static_cast<unsigned char*>(p), kRegion, static_cast<unsigned>(n));
      }
      char c = 1;
      if (write(ready[1], &c, 1) != 1) _exit(1);
      if (read(hold[0], &c, 1) < 0) _exit(1);  // until the parent goes
      _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    hold_ = hold[1];
    char c = 0;
    ok_ = read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  ~BulkTarget() {
    if (hold_ >= 0) close(hold_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return ok_; }
  uint32_t pid() const { return static_cast<uint32_t>(pid_); }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool ok_ = false;
};

BulkTarget& Target() {
  static BulkTarget target;
  return target;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each iteration reads the target plainly and then scans it, so that both see the same load
// on the machine; the iteration's time is the scan's.
void BM_ScanAgainstRead(benchmark::State& state, const std::string& pattern) {
  if (!Target().ok()) return state.SkipWithError("no target");
  SetMessagePumpHook([] {});
  const size_t chunk = static_cast<size_t>(state.range(0)) << 10;
  ScanOptions options{chunk};
  options.readAhead = state.range(1) != 0;
  ScanStats stats;
  double readSeconds = 0, scanSeconds = 0;
  uint64_t readBytes = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    {
      const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(Target().pid());
      readBytes = PlainRead(*process, chunk);
    }
    readSeconds += Seconds(start);
    start = std::chrono::steady_clock::now();
    {
      const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(Target().pid());
      benchmark::DoNotOptimize(FindAll(*process, pattern, options, &stats));
    }
    const double scan = Seconds(start);
    scanSeconds += scan;
    state.SetIterationTime(scan);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["GiB"] = static_cast<double>(stats.bytesRead) / (1 << 30);
  state.counters["read_GiBps"] = static_cast<double>(readBytes) / (1 << 30) * n / readSeconds;
  state.counters["scan_GiBps"] = static_cast<double>(stats.bytesRead) / (1 << 30) * n / scanSeconds;
  state.counters["scan_per_read"] = scanSeconds / readSeconds;
  state.counters["buffer_MiB"] = static_cast<double>(stats.peakBufferBytes) / (1 << 20);
  state.SetLabel(options.readAhead ? "read ahead" : "reading in turn");
}

const std::string kText = Utf8ToGbk("镇魂花坠zhhz");
const std::string kZeroLed = HexTextToBytes("00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 24 40");
const std::string kDouble = EncodeValue(ValueKind::Double, "0.1");

// Arguments: chunk in KiB, read ahead (1) or in turn (0).
BENCHMARK_CAPTURE(BM_ScanAgainstRead, text, kText)
    ->Args({256, 0})->Args({1024, 0})->Args({1024, 1})->Args({4096, 0})->Args({4096, 1})->Args({16384, 0})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ScanAgainstRead, zero_led_bytes, kZeroLed)->Args({1024, 0})->Args({1024, 1})->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ScanAgainstRead, double, kDouble)->Args({1024, 0})->Args({1024, 1})->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- applying a feature ---------------------------------------------------------------

BulkTarget& HalfTarget() {
  static BulkTarget target(size_t{512} << 20);
  return target;
}

// Arguments: pairs (5 or 1), one pass (1) or pair by pair (0), chunk in KiB. Each iteration
// plants the row's values, reads the target plainly with the same chunk, then applies the
// row; the iteration's time is the application's.
void BM_ApplyAgainstRead(benchmark::State& state) {
  if (!HalfTarget().ok()) return state.SkipWithError("no target");
  const uint32_t pid = HalfTarget().pid();
  const size_t pairs = static_cast<size_t>(state.range(0));
  const bool onePass = state.range(1) != 0;
  const size_t chunk = static_cast<size_t>(state.range(2)) << 10;
  const bool readAhead = state.range(3) != 0;
  std::vector<uint64_t> plants;
  {
    const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(pid);
    plants = apply_timing::PlantAddresses(*process, 300);
  }
  // The target is a copy of this process and may hold the row's values itself: the first
  // application changes them, so that every timed one finds the same.
  apply_timing::TimeApply(pid, 5, false, chunk, plants);
  double readSeconds = 0, applySeconds = 0, gap = 0;
  apply_timing::Figures figures;
  for (auto _ : state) {
    readSeconds += apply_timing::TimeRead(pid, chunk);
    figures = apply_timing::TimeApply(pid, pairs, onePass, chunk, plants, readAhead);
    applySeconds += figures.applySeconds;
    gap = std::max(gap, figures.longestGapSeconds);
    state.SetIterationTime(figures.applySeconds);
  }
  state.counters["apply_per_read"] = applySeconds / readSeconds;
  state.counters["longest_gap_ms"] = gap * 1000;
  state.counters["addresses"] = static_cast<double>(figures.addresses);
  state.counters["rereads"] = static_cast<double>(figures.stats.rereads);
  state.SetLabel(std::string(onePass ? "one pass" : "pair by pair") + (onePass && readAhead ? ", read ahead" : "") +
                 ", " + std::to_string(pairs) + " pair(s)");
}
BENCHMARK(BM_ApplyAgainstRead)
    ->Args({5, 0, 1024, 0})->Args({5, 1, 1024, 0})->Args({5, 1, 1024, 1})->Args({5, 1, 4096, 1})
    ->Args({1, 0, 1024, 0})->Args({1, 1, 1024, 1})->Args({1, 1, 4096, 1})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- every favourite at once ----------------------------------------------------------

// Argument: 0 one by one, 1 all in one pass, 2 one plain read only, 3 one pass of them kept
// on. Each iteration plants the
// favourites' values and reads the target plainly, then applies them; the iteration's time
// is the application's (the plain read's for 2), so the three rows print side by side.
void BM_FavouritesAgainstRead(benchmark::State& state) {
  if (!HalfTarget().ok()) return state.SkipWithError("no target");
  const uint32_t pid = HalfTarget().pid();
  const int way = static_cast<int>(state.range(0));
  std::vector<uint64_t> plants;
  {
    const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(pid);
    plants = apply_timing::PlantAddresses(*process, 300);
  }
  apply_timing::TimeFavourites(pid, apply_timing::FavouritesWay::OneByOne, plants);
  double readSeconds = 0, applySeconds = 0, cpuSeconds = 0, gap = 0;
  int passes = 0;
  apply_timing::Figures figures;
  for (auto _ : state) {
    const double read = apply_timing::TimeRead(pid, size_t{1} << 20);
    readSeconds += read;
    if (way == 2) {
      applySeconds += read;
      state.SetIterationTime(read);
      continue;
    }
    figures = apply_timing::TimeFavourites(pid,
                                           way == 0   ? apply_timing::FavouritesWay::OneByOne
                                           : way == 1 ? apply_timing::FavouritesWay::OnePass
                                                      : apply_timing::FavouritesWay::Kept,
                                           plants);
    applySeconds += figures.applySeconds;
    cpuSeconds += figures.cpuSeconds;
    ++passes;
    gap = std::max(gap, figures.longestGapSeconds);
    state.SetIterationTime(figures.applySeconds);
  }
  state.counters["per_read"] = applySeconds / readSeconds;
  state.counters["longest_gap_ms"] = gap * 1000;
  state.counters["addresses"] = static_cast<double>(figures.addresses);
  // Kept on at 10 s: one such pass every 10 s, as a share of one processor.
  if (way == 3 && passes > 0) state.counters["cpu_share_at_10s_pct"] = cpuSeconds / passes / 10.0 * 100.0;
  state.SetLabel(way == 0   ? "20 favourites, 60 pairs, one by one"
                 : way == 1 ? "20 favourites, 60 pairs, one pass"
                 : way == 2 ? "one plain read"
                            : "20 favourites, 60 pairs, one kept pass");
}
BENCHMARK(BM_FavouritesAgainstRead)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- the narrowing search -------------------------------------------------------------

// Argument: 0 an integer, 1 a double, 2 a text. Each iteration reads the target plainly,
// then searches it; the iteration's time is the search's.
void BM_FirstSearchAgainstRead(benchmark::State& state) {
  if (!HalfTarget().ok()) return state.SkipWithError("no target");
  SetMessagePumpHook([] {});
  const uint32_t pid = HalfTarget().pid();
  const int which = static_cast<int>(state.range(0));
  const ValueKind kind = which == 0 ? ValueKind::Int : which == 2 ? ValueKind::Text : ValueKind::Double;
  // 4660 is one of the game-like memory's small integers, 12.25 and 0.25 two of its doubles
  // (0.3 stands for [0.25, 0.35), whose top two bytes take seven values).
  const Text value = which == 0 ? "4660" : which == 1 ? "12.25" : which == 2 ? kText : "0.3";
  double readSeconds = 0, searchSeconds = 0;
  hit_timing::SearchFigures figures;
  for (auto _ : state) {
    readSeconds += hit_timing::TimePlainRead(pid);
    figures = hit_timing::TimeFirstSearch(pid, kind, value);
    searchSeconds += figures.seconds;
    state.SetIterationTime(figures.seconds);
  }
  state.counters["search_per_read"] = searchSeconds / readSeconds;
  state.counters["hits"] = static_cast<double>(figures.hits);
  state.SetLabel(which == 0 ? "int 4660" : which == 1 ? "double 12.25" : which == 2 ? "text" : "double 0.3");
}
BENCHMARK(BM_FirstSearchAgainstRead)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Arguments: hits, spacing in bytes (0: spread evenly over the whole target). The time is
// the search again's (Unchanged, which keeps them all); read_ms is one plain read.
void BM_NarrowAgainstRead(benchmark::State& state) {
  if (!HalfTarget().ok()) return state.SkipWithError("no target");
  const uint32_t pid = HalfTarget().pid();
  HitList hits;
  {
    const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(pid);
    hits = hit_timing::MakeHits(*process, static_cast<size_t>(state.range(0)), static_cast<uint64_t>(state.range(1)));
  }
  double readSeconds = 0, narrowSeconds = 0;
  hit_timing::NarrowFigures figures;
  for (auto _ : state) {
    readSeconds += hit_timing::TimePlainRead(pid);
    figures = hit_timing::TimeNarrow(pid, hits);
    narrowSeconds += figures.seconds;
    state.SetIterationTime(figures.seconds);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["read_ms"] = readSeconds / n * 1000;
  state.counters["narrow_per_read"] = narrowSeconds / readSeconds;
  state.counters["hits"] = static_cast<double>(figures.hits);
  state.counters["kept"] = static_cast<double>(figures.kept);
  state.counters["bytes_per_hit"] = static_cast<double>(hits.BytesPerHit());
  state.SetLabel(state.range(1) == 0 ? "spread over 512 MiB" : "packed, one per 64 bytes");
}
BENCHMARK(BM_NarrowAgainstRead)
    ->Args({1000, 0})->Args({100000, 0})->Args({1000000, 0})->Args({100000, 64})->Args({1000000, 64})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// ---- in-buffer search --------------------------------------------------------------

constexpr size_t kBufferBytes = size_t{64} << 20;

const std::string& GameLikeBuffer() {
  static const std::string buffer = [] {
    std::string b(kBufferBytes, '\0');
    target_plan::FillLikeGameMemory(reinterpret_cast<unsigned char*>(b.data()), b.size(), 99);
    return b;
  }();
  return buffer;
}

const std::string& ZeroBuffer() {
  static const std::string buffer(kBufferBytes, '\0');
  return buffer;
}

size_t CountWithBytePattern(const std::string& haystack, const std::string& pattern) {
  const BytePattern searcher(pattern);
  const auto* data = reinterpret_cast<const uint8_t*>(haystack.data());
  size_t count = 0;
  for (size_t from = 0;;) {
    const size_t hit = searcher.FindIn(data, haystack.size(), from);
    if (hit == BytePattern::kNotFound) return count;
    ++count;
    from = hit + pattern.size();
  }
}

size_t CountWithMemmem(const std::string& haystack, const std::string& pattern) {
  size_t count = 0;
  const char* at = haystack.data();
  const char* end = haystack.data() + haystack.size();
  while (const void* hit = memmem(at, static_cast<size_t>(end - at), pattern.data(), pattern.size())) {
    ++count;
    at = static_cast<const char*>(hit) + pattern.size();
  }
  return count;
}

enum Case { kRareFirstByteText, kZeroLedInZeros, kDoubleInGameMemory };

void SearchCase(benchmark::State& state, size_t (*count)(const std::string&, const std::string&)) {
  const std::string* haystack = &GameLikeBuffer();
  const std::string* pattern = &kText;
  switch (state.range(0)) {
    case kRareFirstByteText: break;
    case kZeroLedInZeros: haystack = &ZeroBuffer(); pattern = &kZeroLed; break;
    case kDoubleInGameMemory: pattern = &kDouble; break;
  }
  size_t found = 0;
  for (auto _ : state) benchmark::DoNotOptimize(found = count(*haystack, *pattern));
  state.SetBytesProcessed(static_cast<int64_t>(haystack->size()) * state.iterations());
  state.counters["matches"] = static_cast<double>(found);
  state.SetLabel(state.range(0) == kRareFirstByteText ? "rare-first-byte text"
                 : state.range(0) == kZeroLedInZeros  ? "zero-led bytes in zeros"
                                                      : "double in game memory");
}

void BM_SearchBytePattern(benchmark::State& state) { SearchCase(state, CountWithBytePattern); }
void BM_SearchMemmem(benchmark::State& state) { SearchCase(state, CountWithMemmem); }
BENCHMARK(BM_SearchBytePattern)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMemmem)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// ---- peak extra memory --------------------------------------------------------------

long PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// In a fresh child, so that nothing else the benchmarks did counts: how far one scan of
// the target with the default chunk raises the peak resident memory.
void BM_ScanPeakExtraMemory(benchmark::State& state) {
  if (!Target().ok()) return state.SkipWithError("no target");
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) return state.SkipWithError("pipe");
    const pid_t child = fork();
    if (child == 0) {
      close(out[0]);
      SetMessagePumpHook([] {});
      const long before = PeakRssKiB();
      ScanStats stats;
      const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(Target().pid());
      FindAll(*process, kText, ScanOptions{}, &stats);
      const long values[2] = {PeakRssKiB() - before, static_cast<long>(stats.peakBufferBytes >> 10)};
      if (write(out[1], values, sizeof values) != sizeof values) _exit(1);
      _exit(0);
    }
    close(out[1]);
    long values[2] = {0, 0};
    const bool got = read(out[0], values, sizeof values) == sizeof values;
    close(out[0]);
    waitpid(child, nullptr, 0);
    if (!got) return state.SkipWithError("child failed");
    state.counters["peak_rss_rise_MiB"] = static_cast<double>(values[0]) / 1024;
    state.counters["scan_buffer_MiB"] = static_cast<double>(values[1]) / 1024;
  }
}
BENCHMARK(BM_ScanPeakExtraMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

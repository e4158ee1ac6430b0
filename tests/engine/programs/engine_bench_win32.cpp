// engine_bench (Windows): times FindAll over a memory_target holding 512 MiB of private
// memory (or the MiB given as the first argument) against reading the same regions with
// the same calls, then a feature of five pairs (and its first pair alone) applied pair by
// pair with 1 MiB chunks, as before the one pass, and in one pass with 1, 4 and 16 MiB
// chunks (with 1 MiB also reading ahead on a second thread), against one plain read; 20
// favourites of 60 pairs one by one and all in one pass against one plain read; the
// narrowing search (a first search against one plain read, a search again among 1 000 to
// 1 000 000 hits beside it); and prints the figures. Run it under Wine with scripts/wine-run.sh; the
// target is started from the same folder, in the same prefix.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/byte_search.h"
#include "support/win32_handles.h"
#include "engine/find_all.h"
#include "engine/value_encoding.h"
#include "tests/engine/programs/apply_timing.h"
#include "tests/engine/programs/hit_timing.h"
#include "tests/engine/programs/plain_read.h"
#include "tests/engine/programs/target_plan.h"

namespace {

// Builds the target's path from this program's own path: everything up to and including the last
// backslash or slash is kept and memory_target.exe is appended, so the target must sit in the same
// folder. If GetModuleFileNameW fails, n is 0, find_last_of returns npos, npos + 1 wraps to 0, and
// the result is the bare file name.
std::wstring TargetPath() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"memory_target.exe";
}

// Wall-clock seconds from the given point until now, on the same steady clock that every timed
// section here uses.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The vector is taken by value, so sorting leaves the caller's rounds in their order. With an odd
// count this is the true middle. With an even count it is the upper of the two middles: for four
// times, index 2.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Both arguments go through atoi, so text that is not a number reads as 0.
  const int mebibytes = argc > 1 ? std::atoi(argv[1]) : 512;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  // Both pipes are created inheritable so the child can receive its ends. The next two calls then
  // take inheritance off this program's own ends, so the target holds only its read end of stdin
  // and write end of stdout.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  UniqueHandle outRead, outWrite, inRead, inWrite;
  // outRead/outWrite carry the target's output back to this program; inRead/inWrite feed its
  // input. Either pipe failing ends the run with 1.
  if (!CreatePipe(outRead.put(), outWrite.put(), &inherit, 0) || !CreatePipe(inRead.put(), inWrite.put(), &inherit, 0)) return 1;
  SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(inWrite.get(), HANDLE_FLAG_INHERIT, 0);
  // The path is quoted so a folder with spaces survives command-line splitting. The MiB count is
  // passed after --bulk.
  std::wstring command = L"\"" + TargetPath() + L"\" --bulk " + std::to_wstring(mebibytes);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead.get();
  startup.hStdOutput = outWrite.get();
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  // Inheritance is TRUE so the pipe ends named in startup reach the target. command.data() is
  // passed because CreateProcessW may write into the command-line buffer.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
    std::fprintf(stderr, "cannot start memory_target.exe\n");
    return 1;
  }
  // The process and thread handles are taken over here so they close when main returns.
  UniqueHandle process(info.hProcess), thread(info.hThread);
  std::string output;
  char buffer[4096];
  DWORD got = 0;
  // Output is accumulated rather than checked per read because "ready" may arrive split across two
  // reads. The loop also stops when ReadFile fails or returns zero bytes.
  while (output.find("ready") == std::string::npos && ReadFile(outRead.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    output.append(buffer, got);
  }
  // The target closed its output or failed before announcing readiness, so there is nothing to
  // time.
  if (output.find("ready") == std::string::npos) return 1;
  const uint32_t pid = info.dwProcessId;

  const std::string text = Utf8ToGbk("镇魂花坠zhhz");
  const std::string zeroLed = HexTextToBytes("00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 24 40");
  const std::string dbl = EncodeValue(ValueKind::Double, "0.1");
  // Each config points at one of the three pattern strings above, which outlive the loop.
  // readAhead is false unless a fourth value is given, so only the second text row reads ahead.
  struct Config {
    const char* name;
    const std::string* pattern;
    size_t chunk;
    bool readAhead = false;
  } configs[] = {
      {"text", &text, size_t{1} << 20},           {"text", &text, size_t{1} << 20, true},
      {"text", &text, size_t{4} << 20},           {"text", &text, size_t{16} << 20},
      {"zero-led bytes", &zeroLed, size_t{4} << 20}, {"double", &dbl, size_t{4} << 20},
  };
  std::printf("target: %d MiB of private memory in memory_target.exe (pid %u), %d rounds, medians\n",
              mebibytes, pid, rounds);
  std::printf("%-15s %6s %6s %11s %11s %9s %10s %8s\n", "pattern", "chunk", "ahead", "read MB/s", "scan MB/s",
              "scan/read", "buffer MiB", "regions");
  // Each round opens a fresh ProcessAccess for the plain read and another for FindAll. Each closes
  // at the end of its braces before Seconds is taken, so closing counts in the time. The plain
  // read and the scan alternate so both see the same memory state.
  for (const Config& c : configs) {
    std::vector<double> reads, scans;
    uint64_t readBytes = 0;
    ScanStats stats;
    for (int r = 0; r < rounds; ++r) {
      auto start = std::chrono::steady_clock::now();
      {
        const std::unique_ptr<ProcessAccess> access = OpenProcessAccess(pid);
        readBytes = PlainRead(*access, c.chunk);
      }
      reads.push_back(Seconds(start));
      start = std::chrono::steady_clock::now();
      {
        const std::unique_ptr<ProcessAccess> access = OpenProcessAccess(pid);
        ScanOptions options{c.chunk};
        options.readAhead = c.readAhead;
        FindAll(*access, *c.pattern, options, &stats);
      }
      scans.push_back(Seconds(start));
    }
    const double read = Median(reads), scan = Median(scans);
    // chunk >> 20 prints MiB: 4 << 20 shows as 4. The rates are bytes / seconds / 1e6, and
    // scan/read above 1 means the scan is slower than plain reading. readBytes and stats come from
    // the last round.
    std::printf("%-15s %4zuMi %6s %11.0f %11.0f %9.2f %10.1f %8llu\n", c.name, c.chunk >> 20, c.readAhead ? "yes" : "no",
                readBytes / read / 1e6, stats.bytesRead / scan / 1e6, scan / read,
                stats.peakBufferBytes / 1048576.0, static_cast<unsigned long long>(stats.regions));
  }

  // Applying a feature. The first application also changes any copy of the row's values
  // that the target held of itself, so that every timed round finds the same.
  std::vector<uint64_t> plants;
  {
    const std::unique_ptr<ProcessAccess> access = OpenProcessAccess(pid);
    // The 300 addresses are chosen once and reused by every timed application, so each round
    // plants and searches the same places.
    plants = apply_timing::PlantAddresses(*access, 300);
  }
  apply_timing::TimeApply(pid, 5, false, size_t{1} << 20, plants);
  struct ApplyConfig {
    size_t pairs;
    bool onePass;
    size_t chunk;
    bool readAhead = false;
  } applies[] = {
      {5, false, size_t{1} << 20}, {5, true, size_t{1} << 20}, {5, true, size_t{1} << 20, true},
      {5, true, size_t{4} << 20},  {5, true, size_t{16} << 20},
      {1, false, size_t{1} << 20}, {1, true, size_t{1} << 20}, {1, true, size_t{4} << 20}, {1, true, size_t{16} << 20},
  };
  // Application is timed in half as many rounds, never fewer than one: 5 rounds give 2, and 1
  // round gives max(1, 0) = 1.
  const int applyRounds = std::max(1, rounds / 2);
  std::printf("\napplying a text feature, %d rounds, medians (read: one plain read, same chunk)\n", applyRounds);
  std::printf("%-13s %5s %6s %9s %9s %10s %9s %9s %8s\n", "path", "pairs", "chunk", "apply ms", "read ms",
              "apply/read", "gap ms", "addresses", "rereads");
  // Each round times a plain read with the same chunk, then an application. The gap column is the
  // largest gap over all rounds, not a median. The addresses and rereads columns come from the
  // last round only.
  for (const ApplyConfig& c : applies) {
    std::vector<double> reads, times, gaps;
    apply_timing::Figures figures;
    for (int r = 0; r < applyRounds; ++r) {
      reads.push_back(apply_timing::TimeRead(pid, c.chunk));
      figures = apply_timing::TimeApply(pid, c.pairs, c.onePass, c.chunk, plants, c.readAhead);
      times.push_back(figures.applySeconds);
      gaps.push_back(figures.longestGapSeconds);
    }
    // The label checks readAhead before onePass, so the read-ahead row is named "read ahead" even
    // though it also runs in one pass.
    std::printf("%-13s %5zu %4zuMi %9.0f %9.0f %10.2f %9.1f %9zu %8llu\n",
                c.readAhead ? "read ahead" : c.onePass ? "one pass" : "pair by pair", c.pairs,
                c.chunk >> 20, Median(times) * 1000, Median(reads) * 1000, Median(times) / Median(reads),
                *std::max_element(gaps.begin(), gaps.end()) * 1000, figures.addresses,
                static_cast<unsigned long long>(figures.stats.rereads));
  }

  // Every favourite at once against one by one, and one plain read, side by side.
  std::printf("\n20 favourites, 60 pairs (10 text, 5 byte-array, 5 double features), %d rounds, medians\n",
              applyRounds);
  std::printf("%-28s %9s %9s %10s %9s %9s\n", "way", "ms", "read ms", "x read", "gap ms", "addresses");
  // An untimed one-by-one run first, like the single-feature run before the table, so timed rounds
  // start from the same memory.
  apply_timing::TimeFavourites(pid, apply_timing::FavouritesWay::OneByOne, plants);
  for (const bool ahead : {false, true}) {
    for (const apply_timing::FavouritesWay way : {apply_timing::FavouritesWay::OneByOne, apply_timing::FavouritesWay::OnePass}) {
      // Reading ahead is measured only for the one-pass way, so the two loops print three rows:
      // one by one, one pass, and one pass reading ahead.
      if (ahead && way == apply_timing::FavouritesWay::OneByOne) continue;
      std::vector<double> reads, times, gaps;
      apply_timing::Figures figures;
      ScanOptions options;
      options.readAhead = ahead;
      for (int r = 0; r < applyRounds; ++r) {
        reads.push_back(apply_timing::TimeRead(pid, size_t{1} << 20));
        figures = apply_timing::TimeFavourites(pid, way, plants, options);
        times.push_back(figures.applySeconds);
        gaps.push_back(figures.longestGapSeconds);
      }
      const char* name = way == apply_timing::FavouritesWay::OneByOne ? "one by one"
                         : ahead                                      ? "one pass, read ahead"
                                                                      : "one pass";
      std::printf("%-28s %9.0f %9.0f %10.2f %9.1f %9zu\n", name, Median(times) * 1000, Median(reads) * 1000,
                  Median(times) / Median(reads), *std::max_element(gaps.begin(), gaps.end()) * 1000, figures.addresses);
    }
  }
  {
    std::vector<double> reads;
    for (int r = 0; r < applyRounds; ++r) reads.push_back(apply_timing::TimeRead(pid, size_t{1} << 20));
    // A reference row: the plain read against itself, so both time columns show the same median
    // and the ratio is 1.0 by definition.
    std::printf("%-28s %9.0f %9.0f %10.2f\n", "one plain read", Median(reads) * 1000, Median(reads) * 1000, 1.0);
  }

  // The narrowing search.
  std::printf("\nnarrowing search, %d rounds, medians (read: one plain read in 1 MiB calls)\n", rounds);
  std::printf("%-28s %9s %9s %10s %9s\n", "first search", "ms", "read ms", "x read", "hits");
  struct FirstConfig {
    const char* name;
    ValueKind kind;
    Text value;
  } firsts[] = {{"int 4660", ValueKind::Int, "4660"}, {"double 12.25", ValueKind::Double, "12.25"},
                 {"double 0.3", ValueKind::Double, "0.3"}, {"text", ValueKind::Text, text}};
  // Each round reads plainly first and then runs the first search. The hits column shows the last
  // round's count.
  for (const FirstConfig& c : firsts) {
    std::vector<double> reads, times;
    hit_timing::SearchFigures figures;
    for (int r = 0; r < rounds; ++r) {
      reads.push_back(hit_timing::TimePlainRead(pid));
      figures = hit_timing::TimeFirstSearch(pid, c.kind, c.value);
      times.push_back(figures.seconds);
    }
    std::printf("%-28s %9.0f %9.0f %10.2f %9zu\n", c.name, Median(times) * 1000, Median(reads) * 1000,
                Median(times) / Median(reads), figures.hits);
  }
  std::printf("%-28s %9s %9s %10s %9s %9s\n", "search again", "ms", "read ms", "x read", "hits", "B/hit");
  // Of the six step/count pairs, step 64 with 1000 hits is skipped, leaving five rows. Rows are
  // labelled "spread" when step is 0 and "packed" otherwise.
  for (const uint64_t step : {uint64_t{0}, uint64_t{64}}) {
    for (const size_t count : {size_t{1000}, size_t{100000}, size_t{1000000}}) {
      if (step != 0 && count == 1000) continue;
      HitList hits;
      {
        // The hit list is built once per row, outside the timed rounds, and every round narrows
        // the same list.
        const std::unique_ptr<ProcessAccess> access = OpenProcessAccess(pid);
        hits = hit_timing::MakeHits(*access, count, step);
      }
      std::vector<double> reads, times;
      hit_timing::NarrowFigures figures;
      for (int r = 0; r < rounds; ++r) {
        reads.push_back(hit_timing::TimePlainRead(pid));
        figures = hit_timing::TimeNarrow(pid, hits);
        times.push_back(figures.seconds);
      }
      const std::string name = std::to_string(count) + (step == 0 ? " spread" : " packed");
      std::printf("%-28s %9.1f %9.0f %10.3f %9zu %9zu\n", name.c_str(), Median(times) * 1000, Median(reads) * 1000,
                  Median(times) / Median(reads), figures.kept, hits.BytesPerHit());
    }
  }

  // The search alone, in this build's code, over 64 MiB of game-like memory.
  std::string memory(size_t{64} << 20, '\0');
  // The buffer is filled once before any timing, so every pattern is searched over identical
  // bytes.
  target_plan::FillLikeGameMemory(reinterpret_cast<unsigned char*>(memory.data()), memory.size(), 7);
  // One config per pattern kind: text, zero-led bytes and double. Their chunk and readAhead
  // settings do not apply to an in-buffer search.
  for (const Config& c : {configs[0], configs[4], configs[5]}) {
    const BytePattern searcher(*c.pattern);
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
      const auto start = std::chrono::steady_clock::now();
      size_t from = 0;
      // Every match is counted without overlap: after a hit the search resumes just past its end.
      // A 16-byte pattern found at 100 resumes at 116, so a match starting at 108 would be
      // skipped.
      for (size_t hit; (hit = searcher.FindIn(reinterpret_cast<const uint8_t*>(memory.data()), memory.size(), from)) !=
                       BytePattern::kNotFound;) {
        from = hit + c.pattern->size();
      }
      times.push_back(Seconds(start));
    }
    // The rate is buffer bytes / median seconds / 1e9. 64 MiB is 67,108,864 bytes, so a 0.01 s
    // median prints about 6.7 GB/s.
    std::printf("in-buffer search, %-15s %6.1f GB/s\n", c.name, memory.size() / Median(times) / 1e9);
  }
  // Closing the target's input (when the handles go) ends it.
  return 0;
}

// The whole catalogue (全部功能) and a first-letter search over its rows.
#include <benchmark/benchmark.h>

#include "catalogue/generate_all.h"
#include "feature_list/first_letter_search.h"

namespace {

void BM_GenerateAll(benchmark::State& state) {
  for (auto _ : state) {
    // A fresh GeneratorRun each iteration makes every timing cover one complete generation.
    GeneratorRun run;
    GenerateAll(run);
    benchmark::DoNotOptimize(run.rows.data());
    // The row count is checked on every iteration, so a generator whose output changes stops with
    // an error instead of timing different work.
    if (run.rows.size() != 2573) state.SkipWithError("GenerateAll did not yield 2573 rows");
  }
}
BENCHMARK(BM_GenerateAll)->Unit(benchmark::kMillisecond);

const std::vector<FeatureRow>& AllRows() {
  // The rows are generated once, on first use by either search benchmark, so the searches time
  // only SearchFeatures.
  static const std::vector<FeatureRow> rows = [] {
    GeneratorRun run;
    GenerateAll(run);
    return std::move(run.rows);
  }();
  return rows;
}

// "qlg" is matched against the first letters of every name (虬龙棍 and the rows named
// after it).
void BM_FirstLetterSearch(benchmark::State& state) {
  const std::vector<FeatureRow>& rows = AllRows();
  const Text keyword = "qlg";
  std::size_t hits = 0;
  for (auto _ : state) {
    std::vector<FeatureRow> found = SearchFeatures(keyword, rows);
    hits = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  // hits reports the count from the last iteration.
  state.counters["rows"] = static_cast<double>(rows.size());
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_FirstLetterSearch)->Unit(benchmark::kMillisecond);

void BM_ChineseSearch(benchmark::State& state) {
  const std::vector<FeatureRow>& rows = AllRows();
  // The keyword is passed in GBK, as Utf8ToGbk returns it, while the first-letter keyword is plain
  // ASCII.
  const Text keyword = Utf8ToGbk("青云");
  std::size_t hits = 0;
  for (auto _ : state) {
    std::vector<FeatureRow> found = SearchFeatures(keyword, rows);
    hits = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_ChineseSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

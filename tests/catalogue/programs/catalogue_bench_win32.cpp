// The catalogue benchmark's scenario for the Windows build, run under Wine: GenerateAll
// (the first run, then the median of repeated runs) and the first-letter and Chinese
// searches over its rows. Prints figures; asserts nothing but the row count.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "catalogue/generate_all.h"
#include "feature_list/first_letter_search.h"

namespace {

double Milliseconds(const std::function<void()>& work) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  work();
  QueryPerformanceCounter(&end);
  return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(Milliseconds(work));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  std::vector<FeatureRow> rows;
  const double first = Milliseconds([&] {
    GeneratorRun run;
    GenerateAll(run);
    rows = std::move(run.rows);
  });
  if (rows.size() != 2573) {
    std::printf("GenerateAll yielded %zu rows, not 2573\n", rows.size());
    return 1;
  }
  const double generate = Median(30, [] {
    GeneratorRun run;
    GenerateAll(run);
  });
  const Text letters = "qlg";
  const Text chinese = Utf8ToGbk("青云");
  const double letterSearch = Median(100, [&] { SearchFeatures(letters, rows); });
  const double chineseSearch = Median(100, [&] { SearchFeatures(chinese, rows); });
  std::printf("GenerateAll           first %.2f ms, median %.2f ms (%zu rows)\n", first, generate, rows.size());
  std::printf("first-letter search   median %.3f ms (\"qlg\")\n", letterSearch);
  std::printf("Chinese search        median %.3f ms\n", chineseSearch);
  return 0;
}

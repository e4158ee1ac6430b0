// Stopping a generator: once the stop flag is set, a run adds no row and reads no table.
// Each case stops its run right after a given row, from the generator's own thread, so
// the point of the stop is exact and the run is the same every time. A stopped run is
// thrown away whole by its owner, so whatever it added after the stop would be work done
// for nothing while the GUI thread waits for the worker to end.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/generate_all.h"
#include "catalogue/table_reader.h"
#include "tests/catalogue/expected_rows.h"

namespace {

using namespace catalogue_test;

struct StopCase {
  std::string name;                              // for the failure output
  std::function<void(GeneratorRun&)> generate;   // one whole run into the given run
  std::optional<Category> category;              // the category a selection starts
};

// Every run the two combo boxes can start: 全部功能 and 基础修改 from the category box,
// every entry of every other category from the sub-feature box.
std::vector<StopCase> SelectionCases() {
  std::vector<StopCase> cases;
  const std::vector<Text>& categories = CategoryNames();
  for (const Text& category : categories) {
    const SelectionResponse chosen = OnCategoryChanged(kCategoryCount, category);
    const std::vector<Text>& entries = chosen.subFeatures;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const SelectionResponse response =
          i == 0 ? chosen
                 : OnSubFeatureChanged(static_cast<int>(entries.size()), category, entries[i],
                                       static_cast<int>(i));
      if (!response.start) continue;
      const GeneratorStart start = *response.start;
      cases.push_back({GbkToUtf8(category) + " / " + GbkToUtf8(entries[i]),
                       [start](GeneratorRun& run) { RunGenerator(start, run); }, start.category});
    }
  }
  return cases;
}

// Every generator accumulating, as 全部功能 runs them: every section runs, so a missing
// test between sections shows as a table read after the stop.
std::vector<StopCase> AccumulatingCases() {
  const std::pair<const char*, Generator> generators[] = {
      {"GenerateDefiance", GenerateDefiance},       {"GenerateCharacter", GenerateCharacter},
      {"GenerateDropRate", GenerateDropRate},       {"GeneratePet", GeneratePet},
      {"GenerateFurnace", GenerateFurnace},         {"GenerateSynthesis", GenerateSynthesis},
      {"GenerateDrops", GenerateDrops},             {"GenerateReverse", GenerateReverse},
      {"GenerateMysteryShop", GenerateMysteryShop}, {"GeneratePearlShop", GeneratePearlShop},
      {"GenerateMedal", GenerateMedal},
  };
  std::vector<StopCase> cases;
  cases.push_back(
      {"GenerateBasic accumulating", [](GeneratorRun& run) { GenerateBasic(true, run); }, {}});
  for (const auto& [name, generate] : generators) {
    cases.push_back({std::string(name) + " accumulating",
                     [generate = generate](GeneratorRun& run) { generate(Text(), true, run); },
                     {}});
  }
  return cases;
}

// Stopped after its first row, and again after its second (a section may add its rows
// in pairs), a run keeps exactly the rows it had and reads no further table.
TEST(GeneratorStop, AfterTheFirstRowNothingMoreIsAddedOrRead) {
  std::vector<StopCase> cases = SelectionCases();
  std::set<Category> started;
  for (const StopCase& c : cases) started.insert(*c.category);
  ASSERT_EQ(started.size(), static_cast<std::size_t>(kCategoryCount));  // every generator
  for (StopCase& c : AccumulatingCases()) cases.push_back(std::move(c));

  for (const StopCase& c : cases) {
    GeneratorRun whole;
    c.generate(whole);
    for (std::size_t stopAfter : {1u, 2u}) {
      SCOPED_TRACE(c.name + ", stopped after row " + std::to_string(stopAfter));
      std::atomic<bool> stop{false};
      std::size_t readsAtStop = 0;
      GeneratorRun run;
      run.stop = &stop;
      run.beforeStopTest = [&](const GeneratorRun& r) {
        if (stop || r.rows.size() < stopAfter) return;
        stop = true;
        readsAtStop = TableReadsOnThisThread();
      };
      c.generate(run);

      if (whole.rows.size() <= stopAfter) {
        // The run ends before anything can stop it after that row.
        EXPECT_TRUE(run.rows == whole.rows);
        continue;
      }
      ASSERT_TRUE(stop) << "the run never tested its stop flag after that row";
      ASSERT_EQ(run.rows.size(), stopAfter) << "rows added after the stop; the whole run has "
                                            << whole.rows.size();
      for (std::size_t i = 0; i < stopAfter; ++i)
        EXPECT_EQ(Show(run.rows[i]), Show(whole.rows[i]));
      EXPECT_EQ(TableReadsOnThisThread(), readsAtStop) << "tables read after the stop";
    }
  }
}

// A flag set before the run starts stops it before its first row.
TEST(GeneratorStop, AStopBeforeTheStartAddsNothing) {
  std::vector<StopCase> cases = SelectionCases();
  for (StopCase& c : AccumulatingCases()) cases.push_back(std::move(c));
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> stop{true};
    GeneratorRun run;
    run.stop = &stop;
    c.generate(run);
    EXPECT_TRUE(run.rows.empty());
  }
}

}  // namespace

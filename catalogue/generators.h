// The twelve category generators. Each visits its sections in their fixed order and
// appends the rows of every section that runs to run.rows. A generator never publishes:
// the caller (a catalogue run) decides what becomes CatalogueRows.
#pragma once
#include <atomic>
#include <functional>
#include <vector>

#include "catalogue/feature_row.h"

// The run a generator appends to. A generator tests Stopped() between rows and between
// sections and returns early when it is set, adding no row and reading no table after
// that; a stopped run is thrown away whole by its owner.
struct GeneratorRun {
  std::vector<FeatureRow> rows;
  const std::atomic<bool>* stop = nullptr;
  // Called on the generator's thread at every stop test, before the flag is read, so that
  // a test can stop a run at an exact point (after its first row).
  std::function<void(const GeneratorRun&)> beforeStopTest;
  bool Stopped() const {
    if (beforeStopTest) beforeStopTest(*this);
    return stop && stop->load(std::memory_order_relaxed);
  }
};

// `key` selects sections (its own key or the category's all-key); `accumulate` runs
// every section (as GenerateAll does).
void GenerateBasic(bool accumulate, GeneratorRun& run);
void GenerateDefiance(const Text& key, bool accumulate, GeneratorRun& run);
void GenerateCharacter(const Text& key, bool accumulate, GeneratorRun& run);
void GenerateDropRate(const Text& key, bool accumulate, GeneratorRun& run);
void GeneratePet(const Text& key, bool accumulate, GeneratorRun& run);
void GenerateFurnace(const Text& key, bool accumulate, GeneratorRun& run);
void GenerateSynthesis(const Text& key, bool accumulate, GeneratorRun& run);
void GenerateDrops(const Text& key, bool accumulate, GeneratorRun& run);
void GenerateReverse(const Text& key, bool accumulate, GeneratorRun& run);
void GenerateMysteryShop(const Text& key, bool accumulate, GeneratorRun& run);
void GeneratePearlShop(const Text& key, bool accumulate, GeneratorRun& run);
void GenerateMedal(const Text& key, bool accumulate, GeneratorRun& run);

/*
 * Dispatches a selection to its generator, and builds 全部功能 by running every category's generator
 * into one GeneratorRun. Only 全部功能 passes accumulate=true.
 */
#include "catalogue/generate_all.h"

void GenerateAll(GeneratorRun& run) {
  using KeyedGenerator = void (*)(const Text&, bool, GeneratorRun&);
  // 基础修改 is not in this table because its generator takes no key; it runs first, on its own.
  static const KeyedGenerator kInOrder[] = {
      GenerateDefiance, GenerateCharacter, GenerateDropRate,    GeneratePet,
      GenerateFurnace,  GenerateSynthesis, GenerateDrops,       GenerateReverse,
      GenerateMysteryShop, GeneratePearlShop, GenerateMedal};
  // The whole catalogue is some 2600 rows; growing the list step by step would copy
  // every row several times over.
  run.rows.reserve(run.rows.size() + 4096);
  GenerateBasic(/*accumulate=*/true, run);
  for (KeyedGenerator generate : kInOrder) {
    // Stop is tested between generators; each generator also tests it between rows.
    if (run.Stopped()) return;
    generate(Text(), /*accumulate=*/true, run);
  }
}

// Outside 全部功能, every generator gets accumulate=false, so only the section named by the key runs.
void RunGenerator(const GeneratorStart& start, GeneratorRun& run) {
  const Text& key = start.key;
  switch (start.category) {
    case Category::All: GenerateAll(run); return;
    case Category::Basic: GenerateBasic(false, run); return;
    case Category::Defiance: GenerateDefiance(key, false, run); return;
    case Category::Character: GenerateCharacter(key, false, run); return;
    case Category::DropRate: GenerateDropRate(key, false, run); return;
    case Category::Pet: GeneratePet(key, false, run); return;
    case Category::Furnace: GenerateFurnace(key, false, run); return;
    case Category::Synthesis: GenerateSynthesis(key, false, run); return;
    case Category::Drops: GenerateDrops(key, false, run); return;
    case Category::Reverse: GenerateReverse(key, false, run); return;
    case Category::MysteryShop: GenerateMysteryShop(key, false, run); return;
    case Category::PearlShop: GeneratePearlShop(key, false, run); return;
    case Category::Medal: GenerateMedal(key, false, run); return;
  }
}

// Runs with a fresh GeneratorRun that no one else can stop.
std::vector<FeatureRow> GenerateRows(const GeneratorStart& start) {
  GeneratorRun run;
  RunGenerator(start, run);
  return std::move(run.rows);
}

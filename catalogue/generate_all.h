// The generator of 全部功能, and the dispatch from a selection to its generator.
#pragma once
#include <vector>

#include "catalogue/generators.h"
#include "catalogue/selection.h"

// Every generator in catalogue order, each accumulating with an empty key, so every
// section of every category runs once (爆率修改 only its all-section).
void GenerateAll(GeneratorRun& run);

// Runs the generator that `start` names into `run` (the rows of one catalogue run).
void RunGenerator(const GeneratorStart& start, GeneratorRun& run);

// The rows of one whole run, generated on the calling thread.
std::vector<FeatureRow> GenerateRows(const GeneratorStart& start);

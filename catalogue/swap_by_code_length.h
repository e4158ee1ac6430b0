// The step shared by the synthesis, shop, medal and drop generators: one row per item
// whose code has the length of the codes being replaced, so that search and replacement
// always have equal length.
#pragma once
#include <vector>

#include "catalogue/feature_row.h"
#include "catalogue/generators.h"
#include "support/text.h"

// Appends to run.rows one 文本型 row per ItemCodeTable line of code length `length`
// (name I, code D), in table order: named namePrefix + I, pairs (base code k → D) in the
// order of `baseCodes`, instructions instructionHead + I + instructionTail. An item whose
// code is one of the base codes is left out. The pairs of `row` are emptied first.
void SwapByCodeLength(const Text& length, const std::vector<Text>& baseCodes,
                      const Text& namePrefix, const Text& instructionHead,
                      const Text& instructionTail, FeatureRow& row, GeneratorRun& run);

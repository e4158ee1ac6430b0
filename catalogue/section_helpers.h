// Steps that several table-driven sections share word for word. A section whose rows are
// built in its own way keeps its own loop.
#pragma once
#include <span>
#include <string_view>

#include "catalogue/feature_row.h"
#include "catalogue/generators.h"
#include "support/text.h"

// "提示：【", the head of the instructions that quote the row's name.
const Text& TipHead();

// One row per line "name--search--replace" of the carried table `table`, in table order:
// type `type`, pair 1 search → replace, instructions TipHead() + name + tipTail.
void AppendNamedPairRows(std::string_view table, const Text& type, const Text& tipTail,
                         FeatureRow& row, GeneratorRun& run);

// One row per line "name--search--replace--instructions" of the carried table `table`, in
// table order: type `type`, pair 1 search → replace.
void AppendInstructedPairRows(std::string_view table, const Text& type, FeatureRow& row,
                              GeneratorRun& run);

// A section of a category: its key and what appends its rows.
struct KeyedSection {
  Text key;
  void (*append)(FeatureRow& row, GeneratorRun& run);
};

// Runs the sections in their order, each when SectionRuns(key, its key, accumulate, allKey)
// says so, all on one working row; returns once the run is stopped.
void RunKeyedSections(std::span<const KeyedSection> sections, const Text& key, bool accumulate,
                      GeneratorRun& run, const Text& allKey = Text());

// The rows of 全部功能 as one list that does not change, for readers that must see every
// row whatever the feature list shows and whenever its own runs end (the favourites).
//
// How it works: the first caller generates the rows on its own thread and keeps them for
// the rest of the process; a caller that comes meanwhile waits for that generation and
// shares its result. A generation stopped through its flag keeps nothing, so the next
// caller starts again.
#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "catalogue/feature_row.h"

// Every row that GenerateAll yields, in its order; nullptr when `stop` was set before the
// rows were complete.
std::shared_ptr<const std::vector<FeatureRow>> WholeCatalogue(const std::atomic<bool>* stop = nullptr);

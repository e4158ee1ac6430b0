/*
 * Generates the whole catalogue once, under a static mutex, and hands every later caller the same
 * shared list.
 */
#include "catalogue/whole_catalogue.h"

#include <mutex>

#include "catalogue/generate_all.h"

std::shared_ptr<const std::vector<FeatureRow>> WholeCatalogue(const std::atomic<bool>* stop) {
  static std::mutex mutex;
  static std::shared_ptr<const std::vector<FeatureRow>> kept;
  const std::lock_guard<std::mutex> lock(mutex);
  if (kept) return kept;
  GeneratorRun run;
  run.stop = stop;
  GenerateAll(run);
  // Returning before kept is assigned leaves kept empty, so the next caller generates again.
  if (run.Stopped()) return nullptr;
  kept = std::make_shared<const std::vector<FeatureRow>>(std::move(run.rows));
  return kept;
}

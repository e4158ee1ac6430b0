// Catalogue runs on worker threads.
//
// How it works: every start stops all runs first, so at most one run is in progress.
// A run builds its rows apart, in its own GeneratorRun, and tests its stop flag between
// rows. When it finishes it asks the GUI thread (through the post hook) to publish it;
// the GUI thread then moves the rows into CatalogueRows in one step and refills the list
// view. A run stopped at any point before that step, even one already finished and
// waiting to be published, leaves CatalogueRows as it was. CatalogueRows is only ever
// written on the GUI thread, so the GUI never sees a half-built list.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "catalogue/feature_row.h"
#include "catalogue/generators.h"
#include "catalogue/selection.h"

class CatalogueRuns {
 public:
  using Task = std::function<void()>;
  // Hands a task to the GUI thread and returns at once; called on a worker.
  using PostToGui = std::function<void(Task)>;
  // Runs on the GUI thread right after a run became CatalogueRows (refill the list view
  // from the top).
  using Refill = std::function<void()>;

  // `catalogueRows` is CatalogueRows; it must outlive this object.
  CatalogueRuns(std::vector<FeatureRow>& catalogueRows, PostToGui postToGui, Refill refill);
  ~CatalogueRuns();  // stops every run
  CatalogueRuns(const CatalogueRuns&) = delete;
  CatalogueRuns& operator=(const CatalogueRuns&) = delete;

  // Stops the run of every GeneratorSlot and waits for its worker to end. Afterwards no
  // stopped run changes CatalogueRows or calls the refill.
  void StopGenerators();
  // Stops every run, then starts `start` on a new worker recorded in its category's slot.
  void Start(const GeneratorStart& start);
  // Carries out the catalogue part of a selection answer (stopping and starting); the
  // window does the rest (cue text, search results, sub-feature entries).
  void Respond(const SelectionResponse& response);

  // True while a worker of some slot has not yet ended.
  bool Busy() const;

  // Given to every run started afterwards as its GeneratorRun::beforeStopTest, so that a
  // test can hold a run at a point of its choosing. None by default.
  void SetBeforeStopTest(std::function<void(const GeneratorRun&)> hook) { beforeStopTest_ = std::move(hook); }

 private:
  struct Run;
  struct Target;
  std::shared_ptr<Target> target_;
  PostToGui postToGui_;
  std::array<std::shared_ptr<Run>, kCategoryCount> slots_;  // the GeneratorSlots
  std::function<void(const GeneratorRun&)> beforeStopTest_;
};

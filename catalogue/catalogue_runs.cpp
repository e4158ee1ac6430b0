/*
 * Runs a catalogue generator on a worker thread and publishes its rows on the GUI thread. Start
 * first stops and joins every slot's run. It then gives the new Run a stop flag for the generator
 * to poll. When the generator finishes unstopped, the worker posts a task. If the Run and Target
 * still exist and the flag is still clear, that task moves the rows into the shared vector and
 * calls the refill. Busy reads each slot's ended flag.
 */
#include "catalogue/catalogue_runs.h"

#include <atomic>
#include <thread>

#include "catalogue/generate_all.h"

// The worker reaches its Run through a raw pointer. The slot's shared_ptr keeps the Run alive,
// because every worker is joined before a slot is overwritten or this object is destroyed.
struct CatalogueRuns::Run {
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  GeneratorRun rows;
  std::thread worker;
};

// What a finished run publishes into; posted tasks hold it weakly, so a task that
// arrives after this object is gone does nothing.
struct CatalogueRuns::Target {
  std::vector<FeatureRow>& catalogueRows;
  Refill refill;
};

CatalogueRuns::CatalogueRuns(std::vector<FeatureRow>& catalogueRows, PostToGui postToGui,
                             Refill refill)
    : target_(std::make_shared<Target>(Target{catalogueRows, std::move(refill)})),
      postToGui_(std::move(postToGui)) {}

CatalogueRuns::~CatalogueRuns() { StopGenerators(); }

void CatalogueRuns::StopGenerators() {
  for (std::shared_ptr<Run>& run : slots_) {
    if (!run) continue;
    // The flag is set before the join so the generator can leave early. A task that is already
    // posted also sees it and publishes nothing.
    run->stop = true;
    if (run->worker.joinable()) run->worker.join();
  }
}

void CatalogueRuns::Start(const GeneratorStart& start) {
  StopGenerators();
  auto run = std::make_shared<Run>();
  run->rows.stop = &run->stop;
  run->rows.beforeStopTest = beforeStopTest_;
  std::weak_ptr<Target> target = target_;
  PostToGui post = postToGui_;
  run->worker = std::thread([run = run.get(), shared = std::weak_ptr<Run>(run), start, target, post] {
    RunGenerator(start, run->rows);
    if (!run->stop) {
      post([shared, target] {
        std::shared_ptr<Run> finished = shared.lock();
        std::shared_ptr<Target> into = target.lock();
        // Checked here, on the GUI thread, where StopGenerators also runs.
        if (!finished || !into || finished->stop) return;
        into->catalogueRows = std::move(finished->rows.rows);
        finished->rows.rows.clear();
        finished->stop = true;  // published once
        if (into->refill) into->refill();
      });
    }
    // Set after the post, so Busy stays true until the publish task has been handed over.
    run->ended = true;
  });
  // The category doubles as the slot index. All slots were just joined, so the old Run is released
  // here.
  slots_[static_cast<int>(start.category)] = std::move(run);
}

void CatalogueRuns::Respond(const SelectionResponse& response) {
  if (response.resetSearch) StopGenerators();
  if (response.start) Start(*response.start);
}

bool CatalogueRuns::Busy() const {
  for (const std::shared_ptr<Run>& run : slots_)
    if (run && !run->ended) return true;
  return false;
}

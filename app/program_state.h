// The program-wide state: created by InitGlobals before the first window exists and
// released by ExitCleanup when the program ends. Each item has exactly one instance.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/feature_row.h"
#include "engine/process_memory.h"

struct FontDescription {
  Text name;
  int size = 0;
};

struct ProgramState {
  // TargetProcessId and ClientExeName live with the client's discovery (client/client_record.h).
  ProcessMemory memoryEngine;    // MemoryEngine: holds no data
  // ApplyBusy lives with the main window's modifier (engine/feature_application.h), the
  // only place that applies features.
  // CatalogueRows. The other row arrays each live in one place only, with what shows them:
  // SearchResultRows in the feature list model, FavouriteRows in the favourites store, both
  // owned by the main window.
  std::vector<FeatureRow> catalogueRows;
  std::vector<Text> codeViewerLines;
  FontDescription font;
  Text programFileName;          // the program's own file name, without folder
  Text updateBulletin;           // texts of the update check
  Text currentPackageName;
  // Stops a package transfer that is still running (set by the start window).
  std::function<void()> stopDownload;
  int32_t visitCounterStarted = 0;  // set to 1 just before the visit counter starts
};

ProgramState& Program();

// Creates every item with its start-up value.
void InitGlobals();
// Releases the state in its fixed order; `released` (optional) receives the name of
// each item as it goes. Writes nothing back into the client.
void ExitCleanup(std::vector<std::string>* released = nullptr);

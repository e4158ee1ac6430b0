/*
 * Keeps the one program-wide state as a function-local static. InitGlobals resets that state
 * together with the client record at start-up. ExitCleanup releases the items one by one at exit
 * and can log each item's name.
 */
#include "app/program_state.h"

#include "client/client_record.h"

ProgramState& Program() {
  static ProgramState state;
  return state;
}

void InitGlobals() {
  ProgramState& p = Program();
  // Assigning a fresh ProgramState resets every field, so calling InitGlobals a second time starts
  // from the same values.
  p = ProgramState{};
  TheClientRecord() = ClientRecord{};
  p.font = {Utf8ToGbk("宋体"), 9};
}

namespace {
template <typename T>
void ReleaseItem(T& item, const char* name, std::vector<std::string>* released) {
  // Swapping with a default-constructed temporary frees the storage at once, which clear() alone
  // need not do for strings and vectors.
  T().swap(item);
  if (released) released->push_back(name);
}
}  // namespace

void ExitCleanup(std::vector<std::string>* released) {
  ProgramState& p = Program();
  ReleaseItem(p.programFileName, "program file name", released);
  ReleaseItem(p.updateBulletin, "update check", released);
  // Items whose storage lives elsewhere only add their name, so the list still shows every step in
  // the fixed order.
  if (released) released->push_back("download task");
  // The transfer is stopped before its callback is swapped away; after the swap the callback would
  // be empty.
  if (p.stopDownload) p.stopDownload();
  ReleaseItem(p.stopDownload, "download object", released);
  ReleaseItem(p.currentPackageName, "current package name", released);
  if (released) released->push_back("FavouriteRows");  // held by the favourites store
  ReleaseItem(TheClientRecord().clientExeName, "ClientExeName", released);
  if (released) released->push_back("MainAddressLists");
  p.memoryEngine.Release();
  if (released) released->push_back("MemoryEngine");
  if (released) released->push_back("SearchResultRows");  // held by the feature list model
  ReleaseItem(p.catalogueRows, "CatalogueRows", released);
  ReleaseItem(p.codeViewerLines, "CodeViewerLines", released);
  p.font = {};
  if (released) released->push_back("font description");
  if (released) released->push_back("CustomAddressLists");
}

// Real files for the favourites tests: a fresh folder per test, whole-file reads and
// writes, and a store over an in-memory list driven like the GUI thread drives it.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "feature_list/favourites_format.h"
#include "feature_list/favourites_store.h"
#include "feature_list/gui_task_queue.h"
#include "feature_list/memory_list_view.h"
#include "support/text.h"

// A new empty folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The program's form of a path (GBK).
Text GbkPath(const std::filesystem::path& path);
std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

// The names of the files in `folder` that end in ".tmp".
std::vector<std::string> TemporaryFilesIn(const std::filesystem::path& folder);

// A favourites file holding `rows` with ids 1 … n, as the program would have written it.
std::string FavouritesFileOf(const std::vector<FeatureRow>& rows);

FeatureRow MakeRow(const std::string& nameUtf8, const std::string& search = "00 00 F0 3F");

struct Message {
  Text text;
  Text title;
};

// The store over a MemoryListView, with the hooks a window would give it.
class StoreHarness {
 public:
  explicit StoreHarness(const Text& path);
  // Starts the load and runs the GUI side until it has finished.
  void Load();
  std::vector<Text> ListTexts() const;

  GuiTaskQueue gui;
  MemoryListView list;
  std::vector<Message> messages;
  std::vector<std::pair<Text, int>> statuses;
  int removeMenus = 0;
  std::vector<int32_t> removedIds;  // the ids the store said it removed
  // FileRead and FileReadWhole as each refill of the list found them.
  std::vector<std::pair<bool, bool>> refills;
  FavouritesStore store;
};

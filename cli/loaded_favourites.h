// A favourites file loaded through the same store the main window uses, over a list in
// memory, for the commands that read it.
#pragma once
#include <chrono>
#include <cstdio>
#include <functional>

#include "feature_list/favourites_store.h"
#include "feature_list/gui_task_queue.h"
#include "feature_list/memory_list_view.h"
#include "support/file_path.h"
#include "support/text.h"

// The store over a list in memory, loaded; messages go to stderr and count as failure.
class LoadedFavourites {
 public:
  explicit LoadedFavourites(const FilePath& path)
      : store_(path, list_, [this](std::function<void()> task) { queue_.Post(std::move(task)); },
               Hooks()) {
    loaded_ = store_.StartLoad() &&
              queue_.RunUntil([this] { return store_.Loaded(); }, std::chrono::seconds(kLoadSeconds));
    if (!loaded_) {
      std::fprintf(stderr, "quelmar-cli: %s could not be read within %d s\n",
                   path.Utf8().c_str(), kLoadSeconds);
    }
  }
  FavouritesStore& store() { return store_; }
  MemoryListView& list() { return list_; }
  // The load ended and no message was shown.
  bool ready() const { return loaded_ && !failed_; }
  bool failed() const { return failed_; }

 private:
  static constexpr int kLoadSeconds = 60;

  FavouritesHooks Hooks() {
    FavouritesHooks hooks;
    hooks.messageBox = [this](const Text& message, const Text& title) {
      std::fprintf(stderr, "%s %s\n", GbkToUtf8(title).c_str(), GbkToUtf8(message).c_str());
      failed_ = true;
    };
    return hooks;
  }

  GuiTaskQueue queue_;
  MemoryListView list_;
  bool loaded_ = false;
  bool failed_ = false;
  FavouritesStore store_;
};

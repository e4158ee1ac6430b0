// Adds rows to a favourites file as the program does, through a store of its own, for the
// window tests that open a main window over favourites saved before.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "catalogue/feature_row.h"
#include "feature_list/favourites_store.h"
#include "feature_list/gui_task_queue.h"
#include "feature_list/memory_list_view.h"

inline void AddToFile(const Text& path, const std::vector<FeatureRow>& rows) {
  GuiTaskQueue gui;
  MemoryListView list;
  FavouritesStore store(path, list, [&gui](std::function<void()> task) { gui.Post(std::move(task)); }, {});
  store.StartLoad();
  ASSERT_TRUE(gui.RunUntil([&] { return store.Loaded(); }, std::chrono::seconds(120)));
  const size_t before = store.FavouriteRows().size();
  for (const FeatureRow& row : rows) store.AddFavourite(row);
  ASSERT_EQ(store.FavouriteRows().size(), before + rows.size());
}

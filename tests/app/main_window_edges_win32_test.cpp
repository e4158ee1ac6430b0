// The main window around the edges: the search box while the catalogue refills, and the
// favourites file held by another program.
#include <windows.h>

#include <chrono>

#include "feature_list/favourites_file_io.h"
#include "feature_list/favourites_store.h"
#include "feature_list/first_letter_search.h"
#include "tests/app/main_window_fixture_win32.h"

namespace {

using MainWindowEdgesTest = MainWindowTest;

// A catalogue refill leaves the search box alone: the cue text comes back when a category
// or entry is chosen, never over what the user is typing meanwhile.
TEST_F(MainWindowEdgesTest, ARefillNeverPutsTheCueTextOverWhatIsTyped) {
  const HWND box = Named("编辑框_搜索功能");
  ChooseComboEntry(Named("组合框_功能选择"), 0);  // the whole catalogue again: a long run
  EXPECT_EQ(WindowText(box), CueText());  // chosen: the cue text is back
  SetFocus(box);
  TypeInto(box, "ql");
  ASSERT_TRUE(window_->Runs().Busy());  // the entry's rows are still being made
  WaitForCatalogue();
  EXPECT_EQ(WindowText(box), "ql");
  ChooseComboEntry(Named("组合框_功能选择"), 0);
  EXPECT_EQ(WindowText(box), CueText());
  WaitForCatalogue();
}

// Adding a favourite while another program holds the file waits for it (up to 3 s) with the
// windows alive: here the other holder lets go from inside that wait.
TEST_F(MainWindowEdgesTest, TheFavouritesLockWaitKeepsTheWindowsAlive) {
  ASSERT_TRUE(PumpUntil([this] { return window_->Favourites().Loaded(); }, 10000));
  FileAccess access;
  FavouritesFileLock held = FavouritesFileLock::Acquire(favourites_, std::chrono::milliseconds(0), &access);
  ASSERT_EQ(access, FileAccess::kOk);
  int handled = 0;
  SetMessagePumpHook([&] {
    if (++handled == 10) held.Release();
    PumpThreadMessages();
  });
  MessageBoxAnswer failure(G("信息："), IDOK, 10000);  // shown only if the wait never let go
  const size_t before = window_->Favourites().FavouriteRows().size();
  window_->Favourites().AddFavourite(Active().at(0));
  SetMessagePumpHook({});
  EXPECT_GE(handled, 10);
  EXPECT_EQ(window_->Favourites().FavouriteRows().size(), before + 1);
}

}  // namespace

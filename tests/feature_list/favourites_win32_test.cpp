// Windows only: a favourites file held by another program, and the scroll values of a
// real report list view.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "support/wingui/list_view.h"
#include "support/win32_handles.h"
#include "tests/feature_list/favourites_files.h"
#include "tests/gbk_literal.h"

namespace {

// Owns a window handle and calls DestroyWindow on it when the test scope ends, so an ASSERT that
// returns early still removes the window; copying is deleted so DestroyWindow runs only once.
class OwnedWindow {
 public:
  explicit OwnedWindow(HWND w) : w_(w) {}
  ~OwnedWindow() {
    if (w_) DestroyWindow(w_);
  }
  OwnedWindow(const OwnedWindow&) = delete;
  OwnedWindow& operator=(const OwnedWindow&) = delete;
  HWND get() const { return w_; }

 private:
  HWND w_;
};

// While another handle holds the favourites file, both an add and a removal must leave its bytes,
// the store's rows and the list's items at their earlier state, and each must report one message
// mentioning 占用.
TEST(FavouritesWin32, AFileLockedByAnotherProgramIsLeftAsItIs) {
  TempFolder folder;
  const std::filesystem::path file = folder.path() / std::u8string(u8"收藏的功能.edb");
  const std::string before = FavouritesFileOf({MakeRow("虬龙棍"), MakeRow("青云剑")});
  WriteBytes(file, before);
  StoreHarness h(GbkPath(file));
  h.Load();
  ASSERT_EQ(h.store.FavouriteRows().size(), 2u);
  {
    // Share mode 0 lets no other handle open the file; the lock is closed at the end of this
    // block, before the removal at the bottom.
    UniqueFileHandle lock(CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock);
    h.store.AddFavourite(MakeRow("BOSS爆率"));
    h.list.Select(0);
    h.store.RemoveFavourite();
  }
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(h.store.FavouriteRows().size(), 2u);
  EXPECT_EQ(h.list.ItemCount(), 2);
  // One message from the add and one from the removal.
  ASSERT_EQ(h.messages.size(), 2u);
  for (const Message& m : h.messages) {
    EXPECT_EQ(m.title, G("信息："));
    EXPECT_NE(m.text.find(G("占用")), Text::npos);
  }
  // Released again, the removal goes through.
  h.store.RemoveFavourite();
  EXPECT_EQ(h.store.FavouriteRows().size(), 1u);
}

TEST(FavouritesWin32, ScrollValuesOfARealListView) {
  // Registers the list-view class so that the CreateWindowExW with WC_LISTVIEWW below can find it.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  OwnedWindow list(CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP | LVS_REPORT | LVS_SINGLESEL,
                                   0, 0, 200, 290, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
  ASSERT_NE(list.get(), nullptr);
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  column.cx = 180;
  ListView_InsertColumn(list.get(), 0, &column);
  auto append = [&](int count) {
    for (int i = 0; i < count; ++i) {
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      // Inserting at the current item count appends each row at the end.
      item.iItem = ListView_GetItemCount(list.get());
      item.pszText = const_cast<wchar_t*>(L"row");
      ListView_InsertItem(list.get(), &item);
    }
  };
  append(3);  // everything fits: no scroll bar to scroll
  EXPECT_TRUE(ScrolledToBottom(ReadScrollValues(list.get(), SB_VERT)));

  // With 200 rows the items no longer fit in the 290-pixel-high window, so a vertical bar exists
  // and it starts at the top.
  append(197);
  ScrollValues top = ReadScrollValues(list.get(), SB_VERT);
  EXPECT_GT(top.nMax, 0);
  EXPECT_FALSE(ScrolledToBottom(top));
  // Scrolling the last row (index 199) into view must move the bar to its bottom.
  ListView_EnsureVisible(list.get(), 199, FALSE);
  EXPECT_TRUE(ScrolledToBottom(ReadScrollValues(list.get(), SB_VERT)));
}

}  // namespace

// Favourites in the real main window over the real demo client: saved in one run, shown and
// applied in the next with the whole texts of their catalogue rows, whatever the feature
// list shows; a record cut short that no row explains is listed but writes nothing.
#include <windows.h>

#include <chrono>

#include "engine/feature_application.h"
#include "feature_list/favourites_store.h"
#include "feature_list/gui_task_queue.h"
#include "feature_list/memory_list_view.h"
#include "tests/app/add_favourites_win32.h"
#include "tests/app/app_fixture_win32.h"
#include "tests/app/main_window_fixture_win32.h"
#include "tests/long_catalogue_rows.h"

namespace {

constexpr int kBasic = 1, kMysteryShop = 10;

class FavouritesWindowTest : public MainWindowTest {
 protected:
  HWND Favourites() const { return Named("列表_收藏功能列表"); }
  void WaitForFavourites(int count) {
    ASSERT_TRUE(PumpUntil([&] { return ListItemCount(Favourites()) == count; }, 120000));
  }
};

TEST_F(FavouritesWindowTest, AFavouriteSavedInOneRunAppliesTheWholeRowInTheNext) {
  Choose(kBasic);
  const FeatureRow attack = Active()[0];
  ASSERT_EQ(attack.功能名称, G("修改攻击（图内修改）"));
  ClickItem(List(), 0);
  {
    MenuChoice choose(0);  // "收藏"
    RightClickItem(List(), 0);
    Pump(100);
    ASSERT_TRUE(choose.Chosen());
  }
  WaitForFavourites(1);
  MainWindow::Destroy();
  // The rows with the longest name and the longest usage text join it in the file.
  const std::vector<FeatureRow> rows = LongAndFittingCatalogueRows();
  AddToFile(favourites_, {rows[1], rows[2]});

  Open();
  WaitForFavourites(3);
  // The feature list shows other rows than the favourites come from.
  Choose(kMysteryShop);
  ClickButton(Named("按钮_我的收藏"));
  const std::vector<FeatureRow> expected = {attack, rows[1], rows[2]};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ListItemText(Favourites(), i), expected[i].功能名称);
    ClickItem(Favourites(), i);
    EXPECT_EQ(Status(), expected[i].使用说明);
  }
  ASSERT_EQ(client_.Value("attack"), "1 10");
  DoubleClickItem(Favourites(), 0);
  EXPECT_EQ(client_.WaitForValue("attack", "-999999 10"), "-999999 10");
  EXPECT_EQ(Status(), G("提示：") + attack.功能名称 + G(" ━ 已修改完成！"));
}

TEST_F(FavouritesWindowTest, ACutRecordWithoutARowWritesNothingAndAWholeOneAppliesAsStored) {
  const FeatureRow attack = CatalogueRowNamed(*WholeCatalogue(), G("修改攻击（图内修改）"));
  FeatureRow cut = attack;
  cut.功能名称 = G("自制攻击");
  FeatureRow handMade;
  handMade.功能名称 = G("自制商店");
  handMade.类型 = G("文本型");
  handMade.搜索1 = "wpqhs1";
  handMade.替换1 = "wpxt99";
  handMade.使用说明 = G("提示：自制");
  MainWindow::Destroy();
  AddToFile(favourites_, {cut, handMade});
  Open();
  WaitForFavourites(2);
  ClickButton(Named("按钮_我的收藏"));

  ASSERT_EQ(client_.Value("attack"), "1 10");
  DoubleClickItem(Favourites(), 0);
  EXPECT_EQ(Status(), CannotApplyStatus(cut.功能名称));
  EXPECT_FALSE(window_->Modifier().ApplyBusy());
  ASSERT_TRUE(client_.WaitForReportBegunAfterNow()) << "the client reports no more";
  EXPECT_EQ(client_.Value("attack"), "1 10");
  EXPECT_EQ(ListItemCount(Named("列表_还原列表")), 0);

  ASSERT_EQ(client_.Value("mystery_shop_4"), "wpqhs1");
  DoubleClickItem(Favourites(), 1);
  EXPECT_EQ(client_.WaitForValue("mystery_shop_4", "wpxt99"), "wpxt99");
  EXPECT_EQ(ListItemText(Named("列表_还原列表"), 0), handMade.功能名称);
}

}  // namespace

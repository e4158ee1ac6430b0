// "全部修改" on the favourites page of the real main window over the real demo client: one
// click applies favourites of all three kinds, refuses other applications meanwhile, and
// says in the status what it did.
#include <windows.h>

#include "app/main_window_win32.h"
#include "engine/feature_application.h"
#include "engine/message_pump.h"
#include "feature_list/favourites_store.h"
#include "tests/app/app_fixture_win32.h"
#include "tests/app/main_window_fixture_win32.h"
#include "tests/gbk_literal.h"

namespace {

FeatureRow Favourite(const char* name, const char* type, const char* search, const char* replace) {
  FeatureRow row;
  row.功能名称 = G(name);
  row.类型 = G(type);
  row.搜索1 = G(search);
  row.替换1 = G(replace);
  row.使用说明 = G("提示：测试");
  return row;
}

// The demo client's fourth shop cell (text), its enhance rate 0.09 (whose bytes two to seven,
// as a byte array, become those of 1.0 up to its lowest byte, which shows as 1) and its minion
// drop rate 0.1 (a double). Each text is shorter than the file's 20-byte field: a text that
// fills it and is no catalogue row's counts as saved incomplete.
const FeatureRow kText = Favourite("第四格换货", "文本型", "wpqhs1", "wpall1");
const FeatureRow kBytes = Favourite("强化必成", "字节数组", "D7 A3 70 3D 0A B7", "00 00 00 00 00 F0");
const FeatureRow kDouble = Favourite("小怪必掉", "双浮点数", "0.1", "1");

TEST_F(MainWindowTest, ApplyAllButtonAppliesEveryFavouriteInOnePassAndReports) {
  HWND button = Named("按钮_全部修改");
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(IsWindowVisible(button)) << "shown with the favourites page only";
  ClickButton(Named("按钮_我的收藏"));
  ASSERT_TRUE(IsWindowVisible(button));
  EXPECT_EQ(WindowText(button), G("全部修改"));
  // Under the favourites list, inside the page, not over the list.
  RECT list{}, rect{};
  GetWindowRect(Named("列表_收藏功能列表"), &list);
  GetWindowRect(button, &rect);
  EXPECT_GE(rect.top, list.bottom);
  EXPECT_GE(rect.left, list.left);
  EXPECT_LE(rect.right, list.right);

  // With no favourites the status says so.
  ClickButton(button);
  EXPECT_EQ(Status(), G("提示：还没有收藏的功能，没有可修改的。"));

  HWND favourites = Named("列表_收藏功能列表");
  for (const FeatureRow& row : {kText, kBytes, kDouble}) window_->Favourites().AddFavourite(row);
  ASSERT_TRUE(PumpUntil([&] { return ListItemCount(favourites) == 3; }, 5000));
  ASSERT_EQ(client_.Value("mystery_shop_4"), "wpqhs1");

  // While the pass runs, a double-click on a favourite is turned away and the status says
  // that all favourites are being applied.
  bool tried = false, busy = false;
  Text working;
  SetMessagePumpHook([&] {
    if (!tried) {
      tried = true;
      busy = window_->Modifier().ApplyBusy();
      working = Status();
      DoubleClickItem(favourites, 0);
    }
    PumpThreadMessages();
  });
  ClickButton(button);
  SetMessagePumpHook({});
  EXPECT_TRUE(tried);
  EXPECT_TRUE(busy);
  EXPECT_EQ(working, G("提示：正在修改全部收藏 ━ 共3个，请稍候。"));
  EXPECT_EQ(client_.WaitForValue("mystery_shop_4", "wpall1"), "wpall1");
  EXPECT_EQ(client_.WaitForValue("enhance_rate", "1"), "1");
  EXPECT_EQ(client_.WaitForValue("minion_drop_rate", "1"), "1");
  HWND restore = Named("列表_还原列表");
  // a row for each favourite, of every kind; the refused double-click added nothing
  ASSERT_EQ(ListItemCount(restore), 3);
  EXPECT_EQ(ListItemText(restore, 0), kText.功能名称);
  EXPECT_EQ(Status(), G("提示：全部收藏 ━ 已修改完成！修改3个，跳过0个。"));
  EXPECT_FALSE(window_->Modifier().ApplyBusy());

  // Again: the text favourite is applied already and skipped, named once, without a box.
  ClickButton(button);
  // The other two find their values changed already, and are named for it.
  EXPECT_EQ(Status(), G("提示：全部收藏 ━ 已修改完成！修改2个，跳过1个。\r\n"
                        "与先前的修改冲突，已跳过（还原后可重试）：【第四格换货】\r\n"
                        "没有找到要修改的数据（请在游戏中进入对应界面）：【强化必成】【小怪必掉】"));
  EXPECT_EQ(ListItemCount(restore), 5);

  // The restore list still gives the text back.
  DoubleClickItem(restore, 0);
  EXPECT_EQ(client_.WaitForValue("mystery_shop_4", "wpqhs1"), "wpqhs1");
}

}  // namespace

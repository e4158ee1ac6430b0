// The narrowing search of the custom modification window, against the demo client: its
// gold is searched, spent by a click on the client's own 花费金币 button, narrowed to its
// one place, written, restored and locked, through the window's real controls.
#include <windows.h>

#include <commctrl.h>

#include "app/custom_window_win32.h"
#include "engine/custom_modification.h"
#include "engine/custom_search.h"
#include "tests/app/main_window_fixture_win32.h"

namespace {

constexpr int kInteger = 3;  // 组合框_类型: 文本型, 字节数组, 双浮点数, 整数
constexpr int kEquals = 0, kDecreased = 4;

// The mouse pressed and released on the check box of a row, where the list itself says
// the box is.
void ClickBoxOf(HWND list, int row) {
  SendMessageW(list, LVM_ENSUREVISIBLE, row, FALSE);
  RECT bounds{LVIR_BOUNDS, 0, 0, 0};
  SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
  for (int x = bounds.left; x < bounds.left + 60; ++x) {
    LVHITTESTINFO hit{};
    hit.pt = {x, (bounds.top + bounds.bottom) / 2};
    if (SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) == row &&
        (hit.flags & LVHT_ONITEMSTATEICON)) {
      const LPARAM at = MAKELPARAM(hit.pt.x, hit.pt.y);
      SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
      SendMessageW(list, WM_LBUTTONUP, 0, at);
      return;
    }
  }
  ADD_FAILURE() << "row " << row << " shows no check box";
}

class CustomSearchWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ClickButton(Named("按钮_常用工具"));
    ClickButton(Named("按钮_自定义修改"));
    custom_ = window_->Custom();
    ASSERT_NE(custom_, nullptr);
    ChooseComboEntry(Control("组合框_类型"), kInteger);
    ASSERT_EQ(WindowText(Control("组合框_类型")), G("整数"));
    ASSERT_EQ(client_.Value("gold"), "1000");
  }
  HWND Control(const char* name) const { return custom_->ControlNamed(name); }
  CustomSearch& Search() { return custom_->Modifier().Search(); }
  Text Status() const { return WindowText(Control("标签_提示标签")); }
  HWND Hits() const { return Control("列表_搜索结果"); }

  void Type(const char* box, const char* text) { SetWindowTextGbk(Control(box), G(text)); }
  void SearchFor(const char* value) {
    Type("编辑框_搜索", value);
    ClickButton(Control("按钮_搜索"));
  }
  void SearchAgain(int how, const char* value = "") {
    Type("编辑框_搜索", value);
    ChooseComboEntry(Control("组合框_搜索方式"), how);
    ClickButton(Control("按钮_再次搜索"));
  }
  // A click on the client's own button; the gold it shows afterwards.
  std::string SpendGold(const char* expected) {
    const HWND button = FindWindowExW(ReadDemoReport(client_.ReportPath()).Window(), nullptr, L"Button",
                                      ToWide(G("花费金币")).c_str());
    EXPECT_NE(button, nullptr);
    SendMessageW(button, BM_CLICK, 0, 0);
    return client_.WaitForValue("gold", expected);
  }
  // The first search for the client's 1000 gold and a narrowing to its one place.
  void NarrowToTheGold() {
    SearchFor("1000");
    firstCount_ = Search().Count();
    ASSERT_GE(firstCount_, 4u) << "the gold and its three look-alikes";
    EXPECT_EQ(WindowText(Control("标签_搜索结果")), G("找到 ") + std::to_string(firstCount_) + G(" 处"));
    EXPECT_EQ(ListItemCount(Hits()), static_cast<int>(std::min(firstCount_, CustomSearch::kShownRows)));
    ASSERT_EQ(SpendGold("990"), "990");
    SearchAgain(kEquals, "990");
    ASSERT_EQ(Search().Count(), 1u);
    EXPECT_EQ(WindowText(Control("标签_搜索结果")), G("找到 1 处"));
    EXPECT_EQ(ListItemCount(Hits()), 1);
  }

  CustomWindow* custom_ = nullptr;
  size_t firstCount_ = 0;
};

TEST_F(CustomSearchWindowTest, TheGoldIsNarrowedToOnePlaceModifiedThereAloneAndRestored) {
  NarrowToTheGold();
  EXPECT_TRUE(PumpUntil([&] { return ListItemText(Hits(), 0, 1) == "990"; }));
  EXPECT_EQ(ListItemText(Hits(), 0, 2), "990");

  ClickButton(Control("按钮_撤销搜索"));
  EXPECT_EQ(Search().Count(), firstCount_);
  EXPECT_EQ(WindowText(Control("标签_搜索结果")), G("找到 ") + std::to_string(firstCount_) + G(" 处"));
  // A selected row alone is written: the one whose value the spend changed.
  int gold = -1;
  for (int row = 0; row < ListItemCount(Hits()) && gold < 0; ++row) {
    if (ListItemText(Hits(), row, 1) == "990") gold = row;
  }
  ASSERT_GE(gold, 0);
  ClickItem(Hits(), gold);
  Type("编辑框_替换", "555");
  ClickButton(Control("按钮_修改"));
  EXPECT_EQ(client_.WaitForValue("gold", "555"), "555");
  for (const char* decoy : {"stamina_cap", "arena_points", "guild_funds"}) EXPECT_EQ(client_.Value(decoy), "1000");
  const HWND restore = Control("列表_还原列表");
  ASSERT_EQ(ListItemCount(restore), 1);
  EXPECT_EQ(ListItemText(restore, 0), G("990 改成 555（1 处）"));
  DoubleClickItem(restore, 0);
  EXPECT_EQ(client_.WaitForValue("gold", "990"), "990");
  EXPECT_EQ(ListItemCount(restore), 0);

  SearchAgain(kEquals, "990");
  ASSERT_EQ(Search().Count(), 1u);
  EXPECT_EQ(SendMessageW(Hits(), LVM_GETSELECTEDCOUNT, 0, 0), 0);  // new rows, no selection
  ASSERT_EQ(SpendGold("980"), "980");
  SearchAgain(kDecreased);
  ASSERT_EQ(Search().Count(), 1u);
  EXPECT_EQ(ListItemText(Hits(), 0, 2), "980");

  Type("编辑框_替换", "999999");
  ClickButton(Control("按钮_修改"));
  EXPECT_EQ(client_.WaitForValue("gold", "999999"), "999999");
  for (const char* decoy : {"stamina_cap", "arena_points", "guild_funds"}) EXPECT_EQ(client_.Value(decoy), "1000");
  ASSERT_EQ(ListItemCount(restore), 1);
  EXPECT_EQ(ListItemText(restore, 0), G("搜索结果 改成 999999（1 处）"));  // 减少了 needs no value
  DoubleClickItem(restore, 0);
  EXPECT_EQ(client_.WaitForValue("gold", "980"), "980");
  EXPECT_EQ(ListItemCount(restore), 0);
}

TEST_F(CustomSearchWindowTest, ALockedRowHoldsAgainstTheGameSpendingUntilItIsUnticked) {
  NarrowToTheGold();
  ClickBoxOf(Hits(), 0);
  EXPECT_TRUE(Search().Locked(0));
  EXPECT_EQ(Status(), G(" 提示：已锁定 1 处"));
  // The client spends; the window's next tick writes the locked 990 back.
  const HWND button = FindWindowExW(ReadDemoReport(client_.ReportPath()).Window(), nullptr, L"Button",
                                    ToWide(G("花费金币")).c_str());
  SendMessageW(button, BM_CLICK, 0, 0);
  EXPECT_EQ(client_.Value("gold"), "980");
  EXPECT_EQ(client_.WaitForValue("gold", "990"), "990");

  ClickBoxOf(Hits(), 0);
  EXPECT_FALSE(Search().Locked(0));
  EXPECT_EQ(SpendGold("980"), "980");
  SendMessageW(custom_->Handle(), WM_TIMER, 1, 0);  // a tick, now
  ASSERT_TRUE(client_.WaitForReportBegunAfterNow());
  EXPECT_EQ(client_.Value("gold"), "980");
}

TEST_F(CustomSearchWindowTest, RefreshClearsTheHitsAndTheLocks) {
  NarrowToTheGold();
  ClickBoxOf(Hits(), 0);
  ASSERT_EQ(Search().LockedCount(), 1u);
  ClickButton(Named("按钮_刷新"));
  EXPECT_TRUE(PumpUntil([&] { return Status() == G(" 提示：游戏已刷新或重启，搜索结果已清除。"); }));
  EXPECT_EQ(ListItemCount(Hits()), 0);
  EXPECT_EQ(Search().LockedCount(), 0u);
  EXPECT_EQ(WindowText(Control("标签_搜索结果")), Text());
  // The rebuilt game starts with its first gold; a search again has nothing to narrow.
  EXPECT_EQ(client_.WaitForValue("gold", "1000"), "1000");
  SearchAgain(kEquals, "1000");
  EXPECT_EQ(Status(), G(" 提示：请先搜索，再在结果中再次搜索。"));
  // Text has no order: 减少了 is refused.
  ChooseComboEntry(Control("组合框_类型"), 0);
  SearchFor("wpxt");
  ASSERT_GE(Search().Count(), 1u);
  SearchAgain(kDecreased);
  EXPECT_EQ(Status(), G(" 提示：文本型和字节数组没有大小，不能按增加或减少搜索。"));
}

// Clicks that come while the first search scans (it handles messages) are refused, and a
// close waits for the scan: nothing is half done.
TEST_F(CustomSearchWindowTest, ClicksDuringAScanAreRefusedAndACloseWaitsForIt) {
  const HWND handle = custom_->Handle();
  Text refused;
  bool closeSent = false;
  Type("编辑框_搜索", "1000");
  SetMessagePumpHook([&] {
    if (refused.empty()) {
      ClickButton(Control("按钮_搜索"));
      refused = Status();
      ClickButton(Control("按钮_撤销搜索"));
      ClickButton(Control("按钮_修改"));
    } else if (!closeSent) {
      closeSent = true;
      PostMessageW(handle, WM_CLOSE, 0, 0);
    }
    PumpThreadMessages();
  });
  ClickButton(Control("按钮_搜索"));
  SetMessagePumpHook({});
  EXPECT_EQ(refused, G(" 提示：正在搜索内存，请稍候再试。"));
  EXPECT_TRUE(closeSent);
  EXPECT_TRUE(PumpUntil([this] { return window_->Custom() == nullptr; }, 5000));
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(client_.Value("gold"), "1000");
}

}  // namespace

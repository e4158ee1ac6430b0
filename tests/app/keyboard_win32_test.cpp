// The keyboard in every window: Tab and Shift+Tab move through the controls in reading
// order, in the main loop's pump as in the nested one, and Enter still reaches the search
// boxes. The keys are real key messages queued for the focused control; Shift is held in
// the thread's keyboard state as a real key press would hold it.
#include <windows.h>

#include <string>
#include <vector>

#include "app/code_viewer_window_win32.h"
#include "app/unicode_window_win32.h"
#include "app/custom_window_win32.h"
#include "tests/app/main_window_fixture_win32.h"

namespace {

void HoldShift(bool held) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = held ? 0x80 : 0;
  keys[VK_LSHIFT] = held ? 0x80 : 0;
  SetKeyboardState(keys);
}

// Queues a key press for the control that has the focus and lets the pump handle it.
void PressKey(UINT key, bool shift = false) {
  const HWND focus = GetFocus();
  HoldShift(shift);
  PostMessageW(focus, WM_KEYDOWN, key, 1);
  PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
  Pump(60);
  HoldShift(false);
}

// The names of the controls the focus visits, press after press, from the first of
// `order`: once round and two more.
template <typename W>
std::vector<std::string> Visits(const W& window, const std::vector<std::string>& order, bool shift) {
  std::vector<std::string> visited;
  for (size_t i = 0; i < order.size() + 2; ++i) {
    PressKey(VK_TAB, shift);
    std::string name = "?";
    for (const std::string& n : order) {
      if (window.ControlNamed(n.c_str()) == GetFocus()) name = n;
    }
    visited.push_back(name);
  }
  return visited;
}

std::vector<std::string> Rotated(const std::vector<std::string>& names, size_t by) {
  std::vector<std::string> out;
  for (size_t i = 0; i < names.size() + 2; ++i) out.push_back(names[(i + by) % names.size()]);
  return out;
}

// Tab from the first control visits the others in order and comes round; Shift+Tab goes
// the other way.
template <typename W>
void ExpectTabRound(const W& window, const std::vector<std::string>& order) {
  SetForegroundWindow(window.Handle());
  for (const bool shift : {false, true}) {
    SetFocus(window.ControlNamed(order[0].c_str()));
    Pump(50);
    ASSERT_EQ(GetFocus(), window.ControlNamed(order[0].c_str()));
    const std::vector<std::string> reversed(order.rbegin(), order.rend());
    EXPECT_EQ(Visits(window, order, shift), shift ? Rotated(reversed, 0) : Rotated(order, 1)) << "shift " << shift;
  }
}

using KeyboardTest = MainWindowTest;

TEST_F(KeyboardTest, TabMovesThroughTheMainWindowInReadingOrderAndSkipsHiddenPages) {
  ExpectTabRound(*window_, {"按钮_功能列表", "按钮_我的收藏", "按钮_常用工具", "组合框_功能选择", "组合框_详功能选择",
                            "编辑框_搜索功能", "按钮_搜索功能", "列表_功能列表", "列表_还原列表", "按钮_刷新",
                            "按钮_清理白屏", "按钮_静音", "按钮_静音取消", "按钮_游戏脱离", "按钮_游戏嵌入",
                            "按钮_崩溃修复"});
  // On the favourites page its list takes the place of the feature page's controls.
  ClickButton(Named("按钮_我的收藏"));
  ExpectTabRound(*window_, {"按钮_功能列表", "按钮_我的收藏", "按钮_常用工具", "列表_收藏功能列表", "按钮_设置热键",
                            "按钮_全部修改热键", "按钮_暂停保持热键", "组合框_保持间隔", "按钮_全部修改", "列表_还原列表",
                            "按钮_刷新", "按钮_清理白屏", "按钮_静音", "按钮_静音取消", "按钮_游戏脱离",
                            "按钮_游戏嵌入", "按钮_崩溃修复"});
}

TEST_F(KeyboardTest, TheSearchBoxReachedByTabStillSearchesOnEnter) {
  SetForegroundWindow(window_->Handle());
  SetFocus(Named("组合框_详功能选择"));
  Pump(50);
  PressKey(VK_TAB);
  ASSERT_EQ(GetFocus(), Named("编辑框_搜索功能"));
  EXPECT_EQ(WindowText(Named("编辑框_搜索功能")), "");  // the cue text went with the focus
  TypeInto(Named("编辑框_搜索功能"), "qlg");
  PressKey(VK_RETURN);
  EXPECT_FALSE(window_->FeatureList().SearchResultRows().empty());
  EXPECT_EQ(WindowText(Named("编辑框_搜索功能")), "qlg");  // no line break went in
  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), Named("按钮_搜索功能"));
}

TEST_F(KeyboardTest, TabMovesThroughTheToolWindowsInReadingOrder) {
  ClickButton(Named("按钮_常用工具"));
  ClickButton(Named("按钮_自定义修改"));
  ASSERT_NE(window_->Custom(), nullptr);
  ExpectTabRound(*window_->Custom(),
                 {"编辑框_搜索", "编辑框_替换", "组合框_类型", "按钮_修改", "列表_还原列表", "按钮_搜索",
                  "按钮_再次搜索", "组合框_搜索方式", "按钮_撤销搜索", "列表_搜索结果", "选择框_窗口置顶"});
  ClickButton(Named("按钮_代码查看器"));
  ASSERT_NE(window_->Viewer(), nullptr);
  ExpectTabRound(*window_->Viewer(), {"编辑框_搜索代码", "按钮_搜索代码", "选择框_窗口置顶", "编辑框_代码"});
  // Past its demonstration, so that the keys meet the window as the user's would.
  ASSERT_TRUE(OpenConverterThroughItsDemonstration([this] { ClickButton(Named("按钮_汉字转U码")); }).over);
  ASSERT_NE(window_->Converter(), nullptr);
  ExpectTabRound(*window_->Converter(), {"编辑框_原内容", "单选框_Unicode编码", "单选框_Unicode解码", "编辑框_转换结果",
                                         "选择框_窗口置顶", "按钮_复制结果"});
}

// Typed while a scan keeps the windows alive, a Chinese character reaches the box whole.
TEST_F(KeyboardTest, TheNestedPumpDeliversWideCharacters) {
  ClickButton(Named("按钮_常用工具"));
  ClickButton(Named("按钮_自定义修改"));
  ASSERT_NE(window_->Custom(), nullptr);
  const HWND search = window_->Custom()->ControlNamed("编辑框_搜索");
  SetForegroundWindow(window_->Custom()->Handle());
  SetFocus(search);
  PostMessageW(search, WM_CHAR, 0x91D1, 1);  // 金
  PostMessageW(search, WM_CHAR, 0x5E01, 1);  // 币
  PumpThreadMessages();
  EXPECT_EQ(WindowText(search), G("金币"));
}

}  // namespace

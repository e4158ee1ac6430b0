// The hotkeys' rules: which combinations may be given, which are refused and why, that two
// holders never share one, and how each reads in the hotkey column.
#include <gtest/gtest.h>

#include "app/hotkeys.h"

namespace {

Text G(const char* utf8) { return Utf8ToGbk(utf8); }

constexpr int kF5 = 0x74, kF10 = 0x79;
constexpr int kCtrl = kComboCtrl, kAlt = kComboAlt, kShift = kComboShift;

TEST(HotkeyRules, EachCombinationIsAllowedOrRefusedWithItsReason) {
  // Favourite 7 has Ctrl+F5, 全部修改 Alt+A, 暂停保持 F10 alone.
  KeptSettings settings;
  FeatureRow seven, eight;
  seven.功能名称 = G("修改攻击");
  eight.功能名称 = G("修改防御");
  settings.SetHotkey(7, {kCtrl, kF5}, KeptMark(seven));
  settings.applyAllHotkey = {kAlt, 'A'};
  settings.pauseHotkey = {0, kF10};
  const std::vector<HotkeyAssignment> given = Assignments(settings, {7, 8}, {seven, eight});
  ASSERT_EQ(given.size(), 3u);
  const auto nameOf = [&](const HotkeyHolder& h) {
    return h.kind == HotkeyHolder::ApplyAll ? G("全部修改")
           : h.kind == HotkeyHolder::Pause  ? G("暂停保持")
                                             : (h.id == 7 ? seven.功能名称 : eight.功能名称);
  };
  const HotkeyHolder favourite8{HotkeyHolder::Favourite, 8}, favourite7{HotkeyHolder::Favourite, 7};

  struct Case {
    KeyCombination keys;
    HotkeyHolder who;
    const char* text;    // CombinationText
    const char* reason;  // empty: allowed
  } cases[] = {
      {{kCtrl | kAlt, kF5}, favourite8, "Ctrl+Alt+F5", ""},
      {{kCtrl | kAlt | kShift, 'Q'}, favourite8, "Ctrl+Alt+Shift+Q", ""},
      {{kShift, '7'}, favourite8, "Shift+7", ""},
      {{0, 0x70}, favourite8, "F1", ""},
      {{0, 0x7A}, favourite8, "F11", ""},
      {{kCtrl, 0x60 + 3}, favourite8, "Ctrl+Num 3", ""},
      {{kAlt, 0x21}, favourite8, "Alt+PgUp", ""},
      // A holder may keep the combination it has.
      {{kCtrl, kF5}, favourite7, "Ctrl+F5", ""},
      {{0, 'A'}, favourite8, "A", "A 不能单独使用：请与 Ctrl、Alt 或 Shift 一起按，或用 F1～F11。"},
      {{0, 0x2E}, favourite8, "Delete", "Delete 不能单独使用：请与 Ctrl、Alt 或 Shift 一起按，或用 F1～F11。"},
      {{0, 0x86}, favourite8, "F23", "F23 不能单独使用：请与 Ctrl、Alt 或 Shift 一起按，或用 F1～F11。"},
      {{0, 0x7B}, favourite8, "F12", "F12 由系统保留，不能用作热键。"},
      {{kCtrl, 0x7B}, favourite8, "Ctrl+F12", "F12 由系统保留，不能用作热键。"},
      {{kCtrl, 0x11}, favourite8, "Ctrl+0x11", "请在 Ctrl、Alt、Shift 之外再按一个键。"},
      {{kCtrl, 0}, favourite8, "", "请在 Ctrl、Alt、Shift 之外再按一个键。"},
      // Taken on the page: by a favourite, by each program hotkey.
      {{kCtrl, kF5}, favourite8, "Ctrl+F5", "Ctrl+F5 已是“修改攻击”的热键。"},
      {{kAlt, 'A'}, favourite7, "Alt+A", "Alt+A 已是“全部修改”的热键。"},
      {{0, kF10}, {HotkeyHolder::ApplyAll}, "F10", "F10 已是“暂停保持”的热键。"},
      {{kCtrl, kF5}, {HotkeyHolder::Pause}, "Ctrl+F5", "Ctrl+F5 已是“修改攻击”的热键。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CombinationText(c.keys), c.text);
    EXPECT_EQ(GbkToUtf8(RefusalReason(given, c.keys, c.who, nameOf)), c.reason);
  }
}

TEST(HotkeyRules, TheColumnSaysWhenAnotherProgramHoldsTheCombination) {
  EXPECT_EQ(GbkToUtf8(HotkeyCellText({kCtrl, kF5}, false)), "Ctrl+F5");
  EXPECT_EQ(GbkToUtf8(HotkeyCellText({kCtrl, kF5}, true)), "Ctrl+F5 (已被占用)");
  EXPECT_EQ(HotkeyCellText({}, true), "");
  // A hotkey given to another record under the same id does not count.
  KeptSettings settings;
  FeatureRow mine, replaced;
  mine.功能名称 = G("修改攻击");
  replaced.功能名称 = G("修改防御");
  settings.SetHotkey(4, {kShift, 'K'}, KeptMark(mine));
  EXPECT_TRUE(Assignments(settings, {4}, {replaced}).empty());
}

}  // namespace

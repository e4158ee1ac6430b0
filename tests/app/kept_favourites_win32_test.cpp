// Kept favourites in the real main window over the real demo client, which behaves as the
// game does: it builds its state anew at new addresses on 刷新, and writes 攻击 back a few
// seconds after it changed. A checked favourite is applied at once, again after a reload
// and again every interval; unchecking it writes back what it wrote where that still
// stands; which are kept, and the interval, outlive the window.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "app/kept_favourites.h"
#include "engine/feature_application.h"
#include "engine/message_pump.h"
#include "feature_list/favourites_store.h"
#include "feature_list/gui_task_queue.h"
#include "feature_list/kept_file.h"
#include "feature_list/memory_list_view.h"
#include "tests/app/add_favourites_win32.h"
#include "tests/app/app_fixture_win32.h"
#include "tests/app/main_window_fixture_win32.h"
#include "tests/long_catalogue_rows.h"

namespace {

constexpr int kMysteryShop = 10, kFourthCell = 1;
constexpr int kIntervalOff = 0, kIntervalFive = 1, kIntervalThirty = 3;  // entries of 组合框_保持间隔
const char kApplied[] = "-999999 10";

// Until one whole report of the client at `path` satisfies `done`; that report.
DemoReport WaitForReport(const std::wstring& path, const std::function<bool(const DemoReport&)>& done,
                         int ms = 30000) {
  DemoReport report;
  PumpUntil([&] {
    report = ReadDemoReport(path);
    return report.complete && done(report);
  }, ms);
  return report;
}

// What a report holds, for a failure message.
std::string Shown(const DemoReport& report) {
  std::string text;
  for (const auto& [key, value] : report.fields) text += key + " " + value + "\n";
  return text;
}

class KeptFavouritesTest : public MainWindowTest {
 protected:
  HWND Favourites() const { return Named("列表_收藏功能列表"); }
  // The rows the tests keep: the fourth cell's text, the attack bytes, the drop rate double.
  void LoadRows() {
    Choose(kMysteryShop, kFourthCell);
    text_ = Active()[0];
    ASSERT_EQ(text_.搜索1, "wpqhs1");
    attack_ = CatalogueRowNamed(*WholeCatalogue(), G("修改攻击（图内修改）"));
    rate_ = CatalogueRowNamed(*WholeCatalogue(), G("普通小怪100%爆率"));
    ASSERT_EQ(DoublesShownAs(attack_.替换1), kApplied);
  }
  // The window opened again over a favourites file holding `rows`, on the favourites page.
  void OpenWithFavourites(const std::vector<FeatureRow>& rows) {
    MainWindow::Destroy();
    AddToFile(favourites_, rows);
    Open();
    ShowFavourites(static_cast<int>(rows.size()));
  }
  void ShowFavourites(int count) {
    ASSERT_TRUE(PumpUntil([&] { return ListItemCount(Favourites()) == count; }, 120000));
    ClickButton(Named("按钮_我的收藏"));
  }
  bool Checked(int index) const { return ListView_GetCheckState(Favourites(), index) != 0; }
  // Space on the item, as a user toggles its check box from the keyboard.
  void Toggle(int index) {
    ClickItem(Favourites(), index);
    SetFocus(Favourites());
    SendMessageW(Favourites(), WM_KEYDOWN, VK_SPACE, 0x00390001);
    SendMessageW(Favourites(), WM_KEYUP, VK_SPACE, 0xC0390001);
  }
  int32_t IdOf(int index) { return window_->Favourites().FavouriteIds()[static_cast<size_t>(index)]; }
  KeptSettings KeptOnDisk() const {
    KeptSettings settings;
    EXPECT_EQ(ReadKeptSettings(favourites_, &settings), FileAccess::kOk);
    return settings;
  }
  // Which favourites the kept file keeps, at which interval (marks left aside).
  KeptSettings KeptIdsOnDisk() const {
    KeptSettings settings = KeptOnDisk();
    settings.marks.clear();
    return settings;
  }
  static KeptSettings Kept(std::set<int32_t> ids, int interval) {
    KeptSettings settings;
    settings.kept = std::move(ids);
    settings.intervalSeconds = interval;
    return settings;
  }

  FeatureRow text_, attack_, rate_;
};

TEST_F(KeptFavouritesTest, KeptFavouritesHoldThroughTheGamesWriteBackARefreshAndACrashRepair) {
  LoadRows();
  OpenWithFavourites({attack_, text_, rate_});
  ChooseComboEntry(Named("组合框_保持间隔"), kIntervalFive);
  for (int i = 0; i < 3; ++i) {
    Toggle(i);
    EXPECT_TRUE(Checked(i)) << i;
  }
  const std::wstring report = client_.ReportPath();
  const auto allApplied = [&](const DemoReport& r) {
    return r.Value("attack") == kApplied && r.Value("mystery_shop_4") == text_.替换1 &&
           r.Value("minion_drop_rate") == "1";
  };
  ASSERT_TRUE(allApplied(WaitForReport(report, allApplied))) << ReadReportFile(report);
  EXPECT_EQ(KeptIdsOnDisk(), Kept({IdOf(0), IdOf(1), IdOf(2)}, 5));

  // The game writes its attack back; the next pass of the interval replaces it again.
  const DemoReport writtenBack = WaitForReport(report, [](const DemoReport& r) { return r.Number("write_backs") >= 1; });
  ASSERT_GE(writtenBack.Number("write_backs"), 1) << Shown(writtenBack);
  const DemoReport again = WaitForReport(report, [&](const DemoReport& r) { return r.Number("write_backs") >= 1 && allApplied(r); });
  EXPECT_TRUE(allApplied(again)) << Shown(again);

  // 刷新: the game is built anew at other addresses with its first values; the kept ones
  // are applied again there.
  ClickButton(Named("按钮_刷新"));
  const DemoReport refreshed = WaitForReport(report, [&](const DemoReport& r) { return r.Number("refreshes") == 1 && allApplied(r); });
  EXPECT_TRUE(refreshed.Number("refreshes") == 1 && allApplied(refreshed)) << Shown(refreshed);

  // 崩溃修复: a new client process, whose game gets them too.
  const std::wstring second = NewTempFolder(L"qkept_repair") + L"\\report.txt";
  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", second.c_str());
  ClickButton(Named("按钮_崩溃修复"));
  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", nullptr);
  const DemoReport repaired = WaitForReport(second, allApplied, 60000);
  EXPECT_TRUE(allApplied(repaired)) << Shown(repaired);
  EXPECT_NE(repaired.Pid(), client_.Pid());
}

// A second box checked while the first one's pass runs (the pass handles window messages
// between its writes) gets its own pass right after it, with no interval to hide a lost one.
TEST_F(KeptFavouritesTest, ASecondFavouriteCheckedDuringAPassIsAppliedWithTheIntervalOff) {
  LoadRows();
  OpenWithFavourites({attack_, text_});
  ChooseComboEntry(Named("组合框_保持间隔"), kIntervalOff);
  bool toggledDuringPass = false;
  SetMessagePumpHook([&] {
    if (!toggledDuringPass && window_->Modifier().ApplyBusy()) {
      toggledDuringPass = true;
      Toggle(1);
    }
    PumpThreadMessages();
  });
  Toggle(0);
  const std::wstring report = client_.ReportPath();
  const auto bothApplied = [&](const DemoReport& r) {
    return r.Value("attack") == kApplied && r.Value("mystery_shop_4") == text_.替换1;
  };
  const DemoReport applied = WaitForReport(report, bothApplied);
  SetMessagePumpHook({});
  ASSERT_TRUE(toggledDuringPass) << "the pass handled no window message";
  EXPECT_TRUE(Checked(0) && Checked(1));
  EXPECT_TRUE(bothApplied(applied)) << Shown(applied);
  EXPECT_EQ(KeptIdsOnDisk(), Kept({IdOf(0), IdOf(1)}, 0));
}

// 崩溃修复 with a client whose window comes late: a kept pass writes the new client while the
// repair still waits for its window. What it wrote stays recorded after the repair, so the
// retries end quietly and unchecking puts the game's value back.
TEST_F(KeptFavouritesTest, WhatAPassWroteDuringACrashRepairIsRestoredWhenUnchecked) {
  LoadRows();
  OpenWithFavourites({attack_, text_});
  ChooseComboEntry(Named("组合框_保持间隔"), kIntervalOff);
  Toggle(1);
  ASSERT_EQ(client_.WaitForValue("mystery_shop_4", text_.替换1), text_.替换1);

  const std::wstring second = NewTempFolder(L"qkept_late") + L"\\report.txt";
  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", second.c_str());
  SetEnvironmentVariableW(L"QUELMAR_DEMO_WINDOW_AFTER_MS", L"4000");
  ClickButton(Named("按钮_崩溃修复"));
  SetEnvironmentVariableW(L"QUELMAR_DEMO_WINDOW_AFTER_MS", nullptr);
  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", nullptr);
  const DemoReport repaired = WaitForReport(second, [&](const DemoReport& r) {
    return r.Value("mystery_shop_4") == text_.替换1;
  });
  ASSERT_EQ(repaired.Value("mystery_shop_4"), text_.替换1) << Shown(repaired);
  ASSERT_NE(repaired.Pid(), client_.Pid());
  EXPECT_GE(window_->Modifier().KeptPlacesOf(IdOf(1)), 1u) << "the records of the new client were lost";
  // The retries after the repair find the value written and end without a word.
  ASSERT_TRUE(PumpUntil([&] { return !window_->Kept().Schedule().Retrying(); }, 30000));
  EXPECT_EQ(Status().find(G("没有找到")), Text::npos) << GbkToUtf8(Status());

  Toggle(1);
  const DemoReport restored = WaitForReport(second, [](const DemoReport& r) { return r.Value("mystery_shop_4") == "wpqhs1"; });
  EXPECT_EQ(restored.Value("mystery_shop_4"), "wpqhs1") << Shown(restored);
}

TEST_F(KeptFavouritesTest, UncheckingRestoresWhatStillStandsAndTheKeptFileOutlivesTheWindow) {
  LoadRows();
  OpenWithFavourites({attack_, text_});
  ChooseComboEntry(Named("组合框_保持间隔"), kIntervalOff);  // one pass only: the game's write-back stays
  Toggle(0);
  Toggle(1);
  const std::wstring report = client_.ReportPath();
  ASSERT_EQ(WaitForReport(report, [&](const DemoReport& r) {
              return r.Value("attack") == kApplied && r.Value("mystery_shop_4") == text_.替换1;
            }).Value("mystery_shop_4"),
            text_.替换1);
  // The game puts its attack back: what was written there no longer stands.
  ASSERT_EQ(WaitForReport(report, [](const DemoReport& r) { return r.Value("attack") == "1 10"; }).Value("attack"), "1 10");

  const size_t textPlaces = window_->Modifier().KeptPlacesOf(IdOf(1));
  const size_t attackPlaces = window_->Modifier().KeptPlacesOf(IdOf(0));
  ASSERT_GE(textPlaces, 1u);
  ASSERT_GE(attackPlaces, 1u);
  // Each status read at once: it goes back to the ready text 5 s later.
  Toggle(1);
  const Text textRestored = Status();
  EXPECT_FALSE(Checked(1));
  EXPECT_EQ(client_.WaitForValue("mystery_shop_4", "wpqhs1"), "wpqhs1");
  EXPECT_TRUE(IsRestoreOf(textRestored, text_.功能名称, textPlaces, 1, 0));
  Toggle(0);
  const Text attackRestored = Status();
  EXPECT_FALSE(Checked(0));
  // The game's own pair was written back by the game: left as it is.
  EXPECT_TRUE(IsRestoreOf(attackRestored, attack_.功能名称, attackPlaces, 0, 1));
  EXPECT_EQ(client_.Value("attack"), "1 10");
  EXPECT_EQ(KeptIdsOnDisk(), Kept({}, 0));

  // Kept again, at another interval: the next window shows both as they were left.
  Toggle(1);
  ChooseComboEntry(Named("组合框_保持间隔"), kIntervalThirty);
  const int32_t textId = IdOf(1);
  Reopen();
  ShowFavourites(2);
  EXPECT_FALSE(Checked(0));
  EXPECT_TRUE(Checked(1));
  EXPECT_EQ(SendMessageW(Named("组合框_保持间隔"), CB_GETCURSEL, 0, 0), kIntervalThirty);
  EXPECT_EQ(KeptIdsOnDisk(), Kept({textId}, 30));

  // A favourite removed is kept no longer, in this window and the next.
  ClickItem(Favourites(), 1);
  {
    MenuChoice remove(0);  // "移出"
    RightClickItem(Favourites(), 1);
    ASSERT_TRUE(PumpUntil([&] { return remove.Chosen(); }, 5000));
  }
  ASSERT_TRUE(PumpUntil([&] { return ListItemCount(Favourites()) == 1; }, 10000));
  EXPECT_EQ(KeptIdsOnDisk(), Kept({}, 30));
  Reopen();
  ShowFavourites(1);
  EXPECT_FALSE(Checked(0));
}

// A second copy of the program on the same favourites file, played by the test as that
// copy changes the kept file: what it turns on shows checked here and is applied to this
// copy's client, what it turns off shows unchecked and what this copy wrote goes back, its
// interval shows. While it holds the file, a box checked here takes effect at once, with no
// wait and no message box, and reaches the file once it is free.
TEST_F(KeptFavouritesTest, AnotherCopyOnTheSameFavouritesFileIsFollowedAndNeverWaitedFor) {
  LoadRows();
  OpenWithFavourites({attack_, text_});
  ChooseComboEntry(Named("组合框_保持间隔"), kIntervalOff);
  ASSERT_EQ(KeptIdsOnDisk(), Kept({}, 0));
  const int32_t textId = IdOf(1);
  const std::string textMark = KeptMark(window_->Favourites().FavouriteRecords()[1]);
  const HWND intervals = Named("组合框_保持间隔");

  ASSERT_EQ(ChangeKeptSettings(favourites_,
                               [&](KeptSettings& s) {
                                 s.Keep(textId, textMark);
                                 s.intervalSeconds = 30;
                               }),
            FileAccess::kOk);
  EXPECT_TRUE(PumpUntil([&] { return Checked(1) && SendMessageW(intervals, CB_GETCURSEL, 0, 0) == kIntervalThirty; },
                        20000));
  EXPECT_FALSE(Checked(0));
  EXPECT_EQ(client_.WaitForValue("mystery_shop_4", text_.替换1), text_.替换1);

  ASSERT_EQ(ChangeKeptSettings(favourites_, [&](KeptSettings& s) { s.Drop(textId); }), FileAccess::kOk);
  EXPECT_TRUE(PumpUntil([&] { return !Checked(1); }, 20000));
  EXPECT_EQ(client_.WaitForValue("mystery_shop_4", "wpqhs1"), "wpqhs1");

  {
    // A message box here would be the window giving up on the file: answered, and failed.
    MessageBoxAnswer box(InformationTitle(), IDOK, 20000);
    FileAccess access;
    FavouritesFileLock held = FavouritesFileLock::Acquire(favourites_, std::chrono::milliseconds(0), &access);
    ASSERT_EQ(access, FileAccess::kOk);
    Toggle(1);
    EXPECT_TRUE(Checked(1));
    EXPECT_EQ(client_.WaitForValue("mystery_shop_4", text_.替换1), text_.替换1);
    EXPECT_FALSE(box.WaitAnswered(0)) << GbkToUtf8(box.BoxText());
    held.Release();
  }
  EXPECT_TRUE(PumpUntil([&] { return KeptIdsOnDisk() == Kept({textId}, 30); }, 20000));
  EXPECT_EQ(KeptOnDisk().marks, (std::map<int32_t, std::string>{{textId, textMark}}));
  EXPECT_TRUE(Checked(1));
}

// Without the game's write-back, so that what is restored is exactly what was written.
class UndoEveryKindTest : public MainWindowTest {
 protected:
  int ShownRowNamed(const Text& name) {
    const int shown = std::min<int>(50, static_cast<int>(Active().size()));
    for (int i = 0; i < shown; ++i) {
      if (Active()[i].功能名称 == name) return i;
    }
    return -1;
  }
  static void SetUpTestSuite() { SetEnvironmentVariableW(L"QUELMAR_DEMO_WRITE_BACK_MS", L"0"); }
  static void TearDownTestSuite() { SetEnvironmentVariableW(L"QUELMAR_DEMO_WRITE_BACK_MS", nullptr); }
};

TEST_F(UndoEveryKindTest, TheRestoreRowOfAByteArrayUndoesItAndAFeatureThatFindsNothingSaysSo) {
  const FeatureRow attack = CatalogueRowNamed(*WholeCatalogue(), G("修改攻击（图内修改）"));
  Search(attack.功能名称);
  const int attackRow = ShownRowNamed(attack.功能名称);
  ASSERT_GE(attackRow, 0);
  DoubleClickItem(List(), attackRow);
  EXPECT_EQ(client_.WaitForValue("attack", kApplied), kApplied);
  HWND restore = Named("列表_还原列表");
  ASSERT_EQ(ListItemCount(restore), 1);
  EXPECT_EQ(ListItemText(restore, 0), attack.功能名称);
  size_t written = 0;
  for (const TaggedList& list : window_->Modifier().Restores().Lists()) written += list.list->Count();
  ASSERT_GE(written, 1u);
  DoubleClickItem(restore, 0);
  const Text restored = Status();  // read at once: it goes back to the ready text 5 s later
  EXPECT_EQ(client_.WaitForValue("attack", "1 10"), "1 10");
  EXPECT_EQ(ListItemCount(restore), 0);
  EXPECT_TRUE(IsRestoreOf(restored, attack.功能名称, written, 1, 0));

  // A search value the game does not hold: said, not "已修改完成！".
  const FeatureRow absent = CatalogueRowNamed(*WholeCatalogue(), G("无限蹴鞠场副本"));
  Search(absent.功能名称);
  const int absentRow = ShownRowNamed(absent.功能名称);
  ASSERT_GE(absentRow, 0);
  DoubleClickItem(List(), absentRow);
  EXPECT_EQ(Status(), NothingFoundStatus(absent.功能名称));
}

}  // namespace

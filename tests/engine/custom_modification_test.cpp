/*
 * Drives CustomModifier against a live MemoryTarget through an in-memory view, and checks what
 * ends up in the target's planted bytes, the status history, the restore rows and the message
 * list. The fixture's identity callback returns knownClient_ when it is set and otherwise
 * identifies targetPid_. A test can therefore make the client look ended (by setting knownClient_)
 * or restarted (by moving targetPid_). A restore is always a row selection followed by the
 * double-click handler. A message-pump hook lets a test act while a modification is scanning, and
 * TearDown clears that hook.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "engine/custom_modification.h"
#include "engine/feature_application.h"
#include "engine/in_memory_view.h"
#include "engine/message_pump.h"
#include "tests/engine/memory_target.h"

namespace {

// Status texts, type names and non-ASCII values are compared as GBK Text, so each UTF-8 literal is
// converted here.
Text G(const char* utf8) { return Utf8ToGbk(utf8); }

class CustomModificationTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(target_.Ready()) << target_.Problem(); }
  // Without this reset, a hook set by one test could fire during the scans of the next test.
  void TearDown() override { SetMessagePumpHook({}); }

  // The row counts from the top of the view's restore rows, so after one restore the rows below it
  // move up by one.
  void Restore(int row) {
    view_.SelectRestoreRow(row);
    custom_.OnRestoreListDoubleClick();
  }
  // Reads the bytes currently held at a named plant of the target.
  std::string At(const char* plant) { return target_.ReadBack(target_.Plant(plant)); }

  MemoryTarget target_;
  InMemoryModificationView view_;
  ProcessMemory engine_;
  // Members initialise in declaration order, so target_ is already started when its pid is taken
  // here, and custom_ is built after every member its callback uses.
  uint32_t targetPid_ = target_.Pid();
  std::optional<ProcessIdentity> knownClient_;
  // The callback runs at each modification and restore, so changing knownClient_ or targetPid_
  // mid-test takes effect on the next click.
  CustomModifier custom_{view_, engine_, [this] { return knownClient_ ? *knownClient_ : IdentifyProcess(targetPid_); }};
};

// A double without a number would be searched as eight zero bytes and a byte array piece
// that is not one or two hexadecimal digits as a wrong byte: such a value, search or
// replacement, changes nothing and the status says which value is wrong. Text values are
// taken as they are.
TEST_F(CustomModificationTest, AValueOfTheWrongFormWritesNothingAndSaysWhy) {
  struct Case {
    const char* search;
    const char* replace;
    const char* type;
    // Every non-empty status must be the only status added for that press, with no "修改中" before
    // it.
    const char* status;  // empty: the modification runs
  } cases[] = {
      {"abc", "100", "双浮点数", " 提示：搜索值不是数字，未修改 ━ abc 改成 100"},
      {"1.5", "金币", "双浮点数", " 提示：替换值不是数字，未修改 ━ 1.5 改成 金币"},
      {"1.5", "", "双浮点数", " 提示：替换值不是数字，未修改 ━ 1.5 改成 "},
      {"5A A5 XY", "00", "字节数组", " 提示：搜索值不是字节数组（如 00 F0 3F），未修改 ━ 5A A5 XY 改成 00"},
      {"5A A5", "00 100", "字节数组", " 提示：替换值不是字节数组（如 00 F0 3F），未修改 ━ 5A A5 改成 00 100"},
      {"5A  A5", "00", "字节数组", " 提示：搜索值不是字节数组（如 00 F0 3F），未修改 ━ 5A  A5 改成 00"},
      {"FeatureSearchOne", "abc", "文本型", ""},
  };
  for (const Case& c : cases) {
    // Taken before each press, so that a refused value shows exactly one new status.
    const size_t before = view_.StatusHistory().size();
    custom_.OnModifyClicked(G(c.search), G(c.replace), G(c.type));
    // Only the text case runs, because text values are not parsed.
    if (c.status[0] == '\0') {
      EXPECT_EQ(view_.StatusText(), G(" 提示：修改完成 ━ ") + G(c.search) + G(" 改成 ") + G(c.replace));
      continue;
    }
    // one status and no "修改中": nothing was searched
    EXPECT_EQ(view_.StatusHistory().size(), before + 1) << c.search;
    EXPECT_EQ(view_.StatusText(), G(c.status));
  }
  // No refused case recorded addresses or wrote anything: 1.5 keeps its little-endian IEEE bytes,
  // the byte plant still starts 5A A5, and apply1 holds only the text case's "abc".
  EXPECT_TRUE(custom_.DoublesList().Empty());
  EXPECT_TRUE(custom_.BytesList().Empty());
  EXPECT_EQ(At("double15"), std::string("\0\0\0\0\0\0\xf8\x3f", 8));
  EXPECT_EQ(target_.ReadBack(target_.Plant("bytes").address, 2), "\x5a\xa5");
  EXPECT_EQ(At("apply1").substr(0, 3), "abc");
  // well-formed, with the full-width digits and blanks a user may type
  custom_.OnModifyClicked(G("　１.5"), " 2", G("双浮点数"));
  EXPECT_EQ(At("double15"), std::string("\0\0\0\0\0\0\0\x40", 8));
}

// The window's client has ended and its id now names another process: the modification and
// the restore write nothing into it, and the status says the game is not running.
TEST_F(CustomModificationTest, NothingReachesAnotherProcessThatGotTheEndedClientsId) {
  // Taken while the target still runs; its id and start time are reused below to forge a different
  // process with the same id.
  const ProcessIdentity target = IdentifyProcess(target_.Pid());
  custom_.OnModifyClicked("FeatureSearchThree", "FeatureChangeThree", G("文本型"));
  ASSERT_EQ(At("apply3"), "FeatureChangeThree");
  // Same id, later start time: the modifier must see this as another process and refuse.
  knownClient_ = ProcessIdentity{target.id, target.startTime + 1};
  custom_.OnModifyClicked("FeatureSearchTwo", "FeatureChangeTwo", G("文本型"));
  EXPECT_EQ(At("apply2"), "FeatureSearchTwo");
  EXPECT_EQ(view_.StatusText(), G(" 提示：游戏没有运行，未修改 ━ FeatureSearchTwo 改成 FeatureChangeTwo"));
  // A double modification is refused in the same way, so the double plant keeps 1.5.
  custom_.OnModifyClicked("1.5", "2", G("双浮点数"));
  EXPECT_EQ(At("double15"), std::string("\0\0\0\0\0\0\xf8\x3f", 8));
  // The row recorded before the switch is dropped, but nothing is written back.
  Restore(0);
  EXPECT_EQ(At("apply3"), "FeatureChangeThree");
  EXPECT_EQ(view_.StatusText(), G(" 提示：游戏没有运行，无法还原，已从列表移除 ━ FeatureSearchThree 改成 FeatureChangeThree"));
}

TEST_F(CustomModificationTest, ABlankSearchValueDoesNothingAtAll) {
  // Unlike a value of the wrong form, an empty or all-blank search value leaves no status and no
  // row.
  for (const char* blank : {"", " ", "   "}) custom_.OnModifyClicked(blank, "x", G("文本型"));
  EXPECT_TRUE(view_.StatusHistory().empty());
  EXPECT_TRUE(view_.RestoreRows().empty());
}

TEST_F(CustomModificationTest, ATextModificationIsRecordedAndRestored) {
  custom_.OnModifyClicked("FeatureSearchThree", "FeatureChangeThree", G("文本型"));
  EXPECT_EQ(At("apply3"), "FeatureChangeThree");
  ASSERT_EQ(view_.RestoreRows().size(), 1u);
  EXPECT_EQ(view_.RestoreRows()[0][0], "FeatureSearchThree" + G(" 改成 ") + "FeatureChangeThree");
  EXPECT_EQ(view_.RestoreRows()[0][1], "FeatureSearchThree-");
  EXPECT_EQ(view_.StatusHistory(),
            (std::vector<Text>{G(" 提示：修改中 ━ FeatureSearchThree 改成 FeatureChangeThree"),
                               G(" 提示：修改完成 ━ FeatureSearchThree 改成 FeatureChangeThree")}));
  Restore(0);
  EXPECT_EQ(At("apply3"), "FeatureSearchThree");
  EXPECT_TRUE(view_.RestoreRows().empty());
  EXPECT_TRUE(custom_.Restores().Lists().empty());
  EXPECT_EQ(view_.StatusText(), G(" 提示：已还原 ━ FeatureSearchThree 改成 FeatureChangeThree"));
}

TEST_F(CustomModificationTest, TheSameTextTwiceConflictsButTheMainWindowsStateDoesNot) {
  InMemoryModificationView mainView;
  // The main window's modifier has its own view and a default identity; it applies " RepeatMe"
  // first so the test can show that its records are not consulted by the custom window.
  MainModifier main(mainView, engine_, [] { return ProcessIdentity{}; });
  FeatureRow row;
  row.功能名称 = G("主窗口");
  row.类型 = G("文本型");
  row.搜索1 = " RepeatMe";
  main.SetApplyBusy(true);
  main.ApplyFeature(1, {row});

  custom_.OnModifyClicked(" RepeatMe", "x", G("文本型"));  // untrimmed, as typed
  EXPECT_TRUE(view_.Messages().empty());
  // The conflict comes only from the custom window's own first press; the status returns to ready
  // and the first row stays.
  custom_.OnModifyClicked(" RepeatMe", "y", G("文本型"));
  ASSERT_EQ(view_.Messages().size(), 1u);
  EXPECT_EQ(view_.Messages()[0].text, G("先前修改过的和现在修改的有冲突哦，请还原后重试。"));
  EXPECT_EQ(view_.Messages()[0].title, G("信息："));
  EXPECT_EQ(view_.StatusText(), G(" 提示：已就绪。"));
  EXPECT_EQ(view_.RestoreRows().size(), 1u);
}

TEST_F(CustomModificationTest, ByteArrayAndDoubleModificationsAddNoRowAndRepeat) {
  for (int round = 0; round < 2; ++round) {
    custom_.OnModifyClicked("5A A5 00 00 F0 3F", "5A A5 00 00 F8 3F", G("字节数组"));
    custom_.OnModifyClicked("5A A5 00 00 F8 3F", "5A A5 00 00 F0 3F", G("字节数组"));
    custom_.OnModifyClicked("98765.4321", "1", G("双浮点数"));
  }
  EXPECT_TRUE(view_.RestoreRows().empty());
  EXPECT_TRUE(view_.Messages().empty());
  EXPECT_EQ(custom_.BytesList().Count(), 1u);  // the latest modification's addresses only
  // Each round turns F0 3F into F8 3F and back again, so after two rounds the plant holds its
  // starting bytes.
  EXPECT_EQ(target_.ReadBack(target_.Plant("bytes").address, 6), std::string("\x5a\xa5\x00\x00\xf0\x3f", 6));
  EXPECT_EQ(view_.StatusText(), G(" 提示：修改完成 ━ 98765.4321 改成 1"));
}

TEST_F(CustomModificationTest, ASecondPressDuringTheScanSeesTheFirstModification) {
  int presses = 0;
  SetMessagePumpHook([&] {
    // Only the first pump call acts, so the nested modification's own pump calls do not run this
    // block again.
    if (presses++ != 0) return;
    custom_.OnModifyClicked("FeatureSearchOne", "again", G("文本型"));           // refused
    custom_.OnModifyClicked("FeatureSearchTwo", "FeatureChangeTwo", G("文本型"));  // runs inside
    Restore(0);  // the outer modification is still scanning: refused
  });
  custom_.OnModifyClicked("FeatureSearchOne", "FeatureChangeOne", G("文本型"));
  SetMessagePumpHook({});
  // Across the refused repeat press and the refused restore, exactly one message appears.
  EXPECT_EQ(view_.Messages().size(), 1u);
  EXPECT_EQ(At("apply1"), "FeatureChangeOne");
  EXPECT_EQ(At("apply2"), "FeatureChangeTwo");
  // The outer modification's row is listed before the one that finished inside it.
  ASSERT_EQ(view_.RestoreRows().size(), 2u);
  EXPECT_EQ(view_.RestoreRows()[0][1], "FeatureSearchOne-");
  EXPECT_EQ(view_.RestoreRows()[1][1], "FeatureSearchTwo-");
  // Each restore removes row 0, so two restores undo both changes.
  Restore(0);
  Restore(0);
  EXPECT_EQ(At("apply1"), "FeatureSearchOne");
  EXPECT_EQ(At("apply2"), "FeatureSearchTwo");
}

TEST_F(CustomModificationTest, AnUnknownTypeChangesNothingButStillShowsBothStatuses) {
  // "整数型" is not a type this path writes: both statuses still appear, but no bytes, addresses or
  // rows are kept.
  custom_.OnModifyClicked("RepeatMe", "Replaced", G("整数型"));
  EXPECT_EQ(At("repeat1"), "RepeatMe");
  EXPECT_TRUE(view_.RestoreRows().empty());
  EXPECT_TRUE(custom_.BytesList().Empty() && custom_.DoublesList().Empty());
  EXPECT_EQ(view_.StatusHistory(), (std::vector<Text>{G(" 提示：修改中 ━ RepeatMe 改成 Replaced"),
                                                      G(" 提示：修改完成 ━ RepeatMe 改成 Replaced")}));
}

TEST_F(CustomModificationTest, TheStatusRevertsToThisWindowsReadyTextAfterFiveSeconds) {
  InMemoryModificationView mainView;
  MainModifier main(mainView, engine_, [] { return ProcessIdentity{}; });
  // Registered only while the click runs, to show that the later five-second revert goes to this
  // window's view and not the main one.
  SetMainModifier(&main);
  // Only the status is looked at: a value the client does not hold.
  const auto start = std::chrono::steady_clock::now();
  custom_.OnModifyClicked("7E 7D 7C 7B 7A 79 78", "7E", G("字节数组"));
  SetMainModifier(nullptr);
  const Text done = G(" 提示：修改完成 ━ 7E 7D 7C 7B 7A 79 78 改成 7E");
  EXPECT_EQ(view_.StatusText(), done);
  // Polls every 20 ms and gives up after ten seconds, so a revert that never happens fails the
  // test instead of hanging it; 4900 ms allows for timer jitter.
  while (view_.StatusText() == done &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
  EXPECT_EQ(view_.StatusText(), G(" 提示：已就绪。"));
  EXPECT_EQ(CustomReadyText(), G(" 提示：已就绪。"));
  EXPECT_TRUE(mainView.StatusHistory().empty());
}

// Restore rows are keyed by the search value plus "-", so a value that already holds a dash must
// still restore its own row only.
TEST_F(CustomModificationTest, ASearchValueWithADashIsRestored) {
  const Text dashed = G("镇魂花坠zhhz-q1");
  custom_.OnModifyClicked(dashed, G("破幻花链"), G("文本型"));
  custom_.OnModifyClicked("RepeatMe", "Repeat01", G("文本型"));
  custom_.OnModifyClicked("RepeatMe-q1", "x", G("文本型"));  // its pieces name the row above
  EXPECT_EQ(view_.RestoreRows()[0][1], dashed + "-");
  // The replacement's four characters are as many GBK bytes as the first four of the search value,
  // so the rest of the planted text stays.
  EXPECT_EQ(At("gbk"), G("破幻花链") + "zhhz-q1");
  // This is the "RepeatMe-q1" row; repeat1 still holding Repeat01 shows that the "RepeatMe" row's
  // change was left alone.
  Restore(2);
  EXPECT_EQ(At("repeat1"), "Repeat01");
  Restore(0);
  EXPECT_EQ(At("gbk"), dashed);
  ASSERT_EQ(view_.RestoreRows().size(), 1u);
  // One list remains, tagged with the RepeatMe row's search value.
  ASSERT_EQ(custom_.Restores().Lists().size(), 1u);
  EXPECT_EQ(custom_.Restores().Lists()[0].list->Tag(), "RepeatMe");
  custom_.OnModifyClicked(dashed, G("破幻花链"), G("文本型"));
  EXPECT_TRUE(view_.Messages().empty());  // no list of the restored row was left to conflict
}

TEST_F(CustomModificationTest, ARestoreIntoAnotherProcessWritesNothingAndDropsTheRow) {
  custom_.OnModifyClicked("FeatureSearchThree", "FeatureChangeThree", G("文本型"));
  MemoryTarget restarted;
  ASSERT_TRUE(restarted.Ready());
  // A different pid gives a different identity from the one recorded, which the status reports as
  // a restart rather than as a game that is not running.
  targetPid_ = restarted.Pid();
  Restore(0);
  EXPECT_EQ(view_.StatusText(), G(" 提示：游戏已重新启动，无法还原，已从列表移除 ━ FeatureSearchThree 改成 FeatureChangeThree"));
  EXPECT_EQ(At("apply3"), "FeatureChangeThree");
  // The new process's own plant is untouched as well.
  EXPECT_EQ(restarted.ReadBack(restarted.Plant("apply3")), "FeatureSearchThree");
  EXPECT_TRUE(view_.RestoreRows().empty());
  EXPECT_TRUE(custom_.Restores().Lists().empty());
}

}  // namespace

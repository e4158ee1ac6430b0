#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/custom_modification.h"
#include "engine/feature_application.h"
#include "engine/restore_discard.h"
#include "engine/in_memory_view.h"
#include "engine/message_pump.h"
#include "tests/engine/memory_target.h"
#include "tests/engine/programs/target_plan.h"
#include "tests/engine/hand_made_rows.h"

namespace {

std::vector<Text> Tags(const RestoreBook& book) {
  std::vector<Text> tags;
  for (const TaggedList& t : book.Lists()) tags.push_back(t.list->Tag());
  return tags;
}

// The main window's modifier over an in-memory window, aimed at a target of its own.
class FeatureApplicationTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(target_.Ready()) << target_.Problem(); }
  void TearDown() override { SetMessagePumpHook({}); }

  ApplyOutcome Apply(const FeatureRow& row) {
    modifier_.SetApplyBusy(true);
    return modifier_.ApplyFeature(1, {row});
  }
  void Restore(int row) {
    view_.SelectRestoreRow(row);
    modifier_.OnRestoreListDoubleClick();
  }
  std::string At(const char* plant) { return target_.ReadBack(target_.Plant(plant)); }

  MemoryTarget target_;
  uint32_t targetPid_ = target_.Pid();
  InMemoryModificationView view_;
  ProcessMemory engine_;
  // The client as the window knows it; by default the process now running with targetPid_.
  std::optional<ProcessIdentity> knownClient_;
  MainModifier modifier_{view_, engine_, [this] { return knownClient_ ? *knownClient_ : IdentifyProcess(targetPid_); }};
};

// The client the window knows has ended and its id now names another process (here the
// target, which holds every search text): applying and restoring write nothing into it,
// and the status says the game is not running.
TEST_F(FeatureApplicationTest, NothingReachesAnotherProcessThatGotTheEndedClientsId) {
  const ProcessIdentity target = IdentifyProcess(target_.Pid());
  knownClient_ = ProcessIdentity{target.id, target.startTime + 1};
  const FeatureRow text = Row("文本", "文本型", {{"FeatureSearchOne", "FeatureChangeOne"}});
  const FeatureRow doubles = Row("双精度", "双浮点数", {{"1.5", "2"}});
  for (const FeatureRow& row : {text, doubles}) {
    const ApplyOutcome outcome = Apply(row);
    ASSERT_EQ(outcome.pairs.size(), 1u);
    EXPECT_TRUE(outcome.NoProcess());
    EXPECT_EQ(outcome.pairs[0].addresses, 0u);
    EXPECT_EQ(view_.StatusText(), G("提示：") + row.功能名称 + G(" ━ 游戏没有运行，未修改。请点【崩溃修复】重新启动游戏。"));
  }
  EXPECT_EQ(At("apply1"), "FeatureSearchOne");
  EXPECT_EQ(At("double15"), std::string("\0\0\0\0\0\0\xf8\x3f", 8));

  // Modified in the client while it ran; it has ended and the id is another's by the restore.
  Restore(0);  // the empty rows of the refused applications go quietly
  Restore(0);
  knownClient_ = target;
  Apply(text);
  ASSERT_EQ(At("apply1"), "FeatureChangeOne");
  knownClient_ = ProcessIdentity{target.id, target.startTime + 1};
  Restore(0);
  EXPECT_EQ(At("apply1"), "FeatureChangeOne");
  EXPECT_EQ(view_.StatusText(), G("提示：文本 ━ 游戏没有运行，无法还原，已从列表移除。"));
  EXPECT_TRUE(view_.RestoreRows().empty());
}

TEST_F(FeatureApplicationTest, ATextFeatureIsWrittenRecordedAndRestored) {
  const FeatureRow row = Row("两段文本", "文本型",
                             {{"FeatureSearchOne", "FeatureChangeOne"}, {"FeatureSearchTwo", "FeatureChangedTwo"}});
  const std::string afterTwo = target_.ReadBack(target_.Plant("apply2").address + 16, 1);
  const ApplyOutcome outcome = Apply(row);
  EXPECT_FALSE(modifier_.ApplyBusy());
  ASSERT_EQ(outcome.pairs.size(), 2u);
  EXPECT_EQ(outcome.pairs[0].addresses, 1u);
  EXPECT_EQ(outcome.pairs[1].addresses, 1u);
  EXPECT_EQ(At("apply1"), "FeatureChangeOne");
  EXPECT_EQ(target_.ReadBack(target_.Plant("apply2").address, 17), "FeatureChangedTwo");
  ASSERT_EQ(view_.RestoreRows().size(), 1u);
  EXPECT_EQ(view_.RestoreRows()[0][0], G("两段文本"));
  EXPECT_EQ(view_.RestoreRows()[0][1], "FeatureSearchOne-FeatureSearchTwo");
  EXPECT_EQ(Tags(modifier_.Restores()), (std::vector<Text>{"FeatureSearchOne", "FeatureSearchTwo"}));
  EXPECT_EQ(view_.StatusText(), G("提示：两段文本 ━ 已修改完成！"));

  Restore(0);
  // the bytes the replacements covered go back, the longer one's extra byte included
  EXPECT_EQ(At("apply1"), "FeatureSearchOne");
  EXPECT_EQ(target_.ReadBack(target_.Plant("apply2").address, 17), "FeatureSearchTwo" + afterTwo);
  EXPECT_TRUE(view_.RestoreRows().empty());
  EXPECT_TRUE(modifier_.Restores().Lists().empty());
  const std::vector<Text> history = view_.StatusHistory();
  ASSERT_GE(history.size(), 2u);
  EXPECT_EQ(history[history.size() - 2], G("提示：两段文本 ━ 还原中！"));
  EXPECT_EQ(history.back(), G("提示：两段文本 ━ 已还原！还原2处。"));
}

TEST_F(FeatureApplicationTest, ColumnOneHoldsEverySearchTextUpToTheLastPair) {
  targetPid_ = 0;  // nothing to find: only the restore state is looked at
  struct Case {
    std::vector<std::pair<Text, Text>> pairs;
    Text column1;
    std::vector<Text> tags;
  } cases[] = {
      {{{"A1", "x"}}, "A1-", {"A1"}},
      {{{"A2", "x"}, {"B2", "y"}}, "A2-B2", {"A2", "B2"}},
      {{{"A3", "x"}, {"", ""}, {"C3", "z"}}, "A3--C3", {"A3", "C3"}},
      {{{"", ""}, {"B4", "y"}}, "-B4", {"B4"}},
      {{{"A5", ""}, {"B5", ""}, {"", ""}, {"", ""}, {"E5", ""}}, "A5-B5---E5", {"A5", "B5", "E5"}},
  };
  size_t tagsBefore = 0;
  int rowIndex = 0;
  for (const Case& c : cases) {
    Apply(Row("列", "文本型", c.pairs));
    ASSERT_EQ(view_.RestoreRows().size(), static_cast<size_t>(rowIndex + 1));
    EXPECT_EQ(view_.RestoreRows()[rowIndex][1], c.column1);
    const std::vector<Text> tags = Tags(modifier_.Restores());
    EXPECT_EQ(std::vector<Text>(tags.begin() + tagsBefore, tags.end()), c.tags);
    tagsBefore = tags.size();
    ++rowIndex;
  }
  // A row whose lists found nothing still restores (nothing) and goes.
  Restore(2);
  EXPECT_EQ(view_.RestoreRows().size(), 4u);
  EXPECT_EQ(Tags(modifier_.Restores()), (std::vector<Text>{"A1", "A2", "B2", "B4", "A5", "B5", "E5"}));
}

TEST_F(FeatureApplicationTest, SharedSearchTextsConflictUntilRestored) {
  targetPid_ = 0;
  const FeatureRow first = Row("甲", "文本型", {{"X", "1"}, {"Y", "2"}});
  const FeatureRow sameText = Row("乙", "文本型", {{"Q", "1"}, {"", ""}, {"Y", "3"}});
  const FeatureRow disjoint = Row("丙", "文本型", {{"Z", "1"}});
  Apply(first);

  for (const FeatureRow* row : {&first, &sameText}) {
    modifier_.ShowStatus(-1, "busy");
    const ApplyOutcome outcome = Apply(*row);
    EXPECT_TRUE(outcome.conflict);
    EXPECT_FALSE(modifier_.ApplyBusy());
    EXPECT_EQ(view_.StatusText(), ReadyText());
    ASSERT_FALSE(view_.Messages().empty());
    EXPECT_EQ(view_.Messages().back().text, G("先前修改过的和【") + row->功能名称 + G("】功能有冲突哦，请还原后重试。"));
    EXPECT_EQ(view_.Messages().back().title, G("信息："));
    EXPECT_EQ(view_.RestoreRows().size(), 1u);
  }
  EXPECT_FALSE(Apply(disjoint).conflict);
  EXPECT_EQ(view_.RestoreRows().size(), 2u);
  const size_t messages = view_.Messages().size();
  Restore(0);
  EXPECT_FALSE(Apply(sameText).conflict);
  EXPECT_EQ(view_.Messages().size(), messages);
  EXPECT_EQ(ReadyText(), G("提示：已就绪。\r\n1.修改前建议仔细阅读修改提示\r\n2.用CE请选 Varneth3内嵌 进程\r\n3.有漏洞 意见 建议 欢迎加群反馈"));
}

TEST_F(FeatureApplicationTest, EqualSearchTextsGiveTwoListsAndOneRestoreRestoresBoth) {
  Apply(Row("重复", "文本型", {{"RepeatMe", "Repeat01"}, {"RepeatMe", "Repeat02"}}));
  EXPECT_EQ(view_.RestoreRows()[0][1], "RepeatMe-RepeatMe");
  ASSERT_EQ(modifier_.Restores().Lists().size(), 2u);
  EXPECT_EQ(modifier_.Restores().Lists()[0].list->Count(), 2u);
  EXPECT_EQ(modifier_.Restores().Lists()[1].list->Count(), 0u);  // pair 1 already changed them
  EXPECT_EQ(At("repeat1"), "Repeat01");
  Restore(0);
  EXPECT_TRUE(modifier_.Restores().Lists().empty());
  EXPECT_EQ(At("repeat1"), "RepeatMe");
  EXPECT_EQ(At("repeat2"), "RepeatMe");
}

TEST_F(FeatureApplicationTest, ByteArrayAndDoubleFeaturesRepeatFreelyEachWithARestoreRow) {
  AddressList scratch;
  scratch.Append(target_.Region("text").address + 0x5000);
  engine_.WriteBackDouble(targetPid_, scratch, "98765.4321");
  const FeatureRow bytes = Row("字节", "字节数组", {{"5A A5 00 00 F0 3F", "5A A5 00 00 F8 3F"}});
  const FeatureRow dbl = Row("双", "双浮点数", {{"98765.4321", "24680.1357"}, {"", ""}, {"24680.1357", "0.1000000"}});
  for (int round = 0; round < 2; ++round) {
    const ApplyOutcome b = Apply(bytes);
    // the list holds the latest application's addresses only
    const std::vector<Text> bytesFound =
        round == 0 ? std::vector<Text>{AddressToText(target_.Plant("bytes").address)} : std::vector<Text>{};
    EXPECT_EQ(modifier_.BytesList().Texts(), bytesFound);
    const ApplyOutcome d = Apply(dbl);
    const Text scratchText = AddressToText(target_.Region("text").address + 0x5000);
    const std::vector<Text> doubles = round == 0 ? std::vector<Text>{scratchText, scratchText} : std::vector<Text>{};
    EXPECT_EQ(modifier_.DoublesList().Texts(), doubles);
    EXPECT_FALSE(b.conflict || d.conflict);
    ASSERT_EQ(b.pairs.size(), 1u);
    EXPECT_EQ(b.pairs[0].addresses, round == 0 ? 1u : 0u);
    ASSERT_EQ(d.pairs.size(), 2u);
  }
  // a row each time, none of them in the way of the next application
  ASSERT_EQ(view_.RestoreRows().size(), 4u);
  EXPECT_EQ(view_.RestoreRows()[1][0], G("双"));
  EXPECT_EQ(view_.RestoreRows()[1][1], "98765.4321--24680.1357");
  EXPECT_FALSE(modifier_.Restores().HasTag("98765.4321"));
  EXPECT_EQ(target_.ReadBack(target_.Plant("bytes").address, 6), std::string("\x5a\xa5\x00\x00\xf8\x3f", 6));
  // 98765.4321 became 24680.1357, which pair 3, searching after pair 1 was written, made 0.1
  EXPECT_EQ(target_.ReadBack(target_.Region("text").address + 0x5000, 8), EncodeValue(ValueKind::Double, "0.1"));
}

TEST_F(FeatureApplicationTest, AnUnknownTypeChangesNothingButStillReportsDone) {
  Apply(Row("未知", "整数型", {{"RepeatMe", "Replaced"}}));
  EXPECT_EQ(At("repeat1"), "RepeatMe");
  EXPECT_FALSE(modifier_.ApplyBusy());
  EXPECT_EQ(view_.StatusHistory(), (std::vector<Text>{G("提示：未知 ━ 修改中，请稍候。"), G("提示：未知 ━ 已修改完成！")}));
}

TEST_F(FeatureApplicationTest, TheFeatureListDoubleClickSkipsTheCountRowAndABusyApplication) {
  const std::vector<FeatureRow> rows = {Row("一", "文本型", {{"FeatureSearchOne", "FeatureChangeOne"}}),
                                        Row("二", "文本型", {{"FeatureSearchTwo", "FeatureChangeTwo"}})};
  modifier_.OnFeatureListDoubleClick(2, 3, 0, rows);   // the count row
  modifier_.OnFeatureListDoubleClick(-1, 3, 1, rows);  // nothing selected
  modifier_.SetApplyBusy(true);
  modifier_.OnFeatureListDoubleClick(0, 3, 1, rows);
  modifier_.SetApplyBusy(false);
  EXPECT_TRUE(view_.StatusHistory().empty());
  modifier_.OnFeatureListDoubleClick(1, 3, 2, rows);  // item value is the 1-based row position
  EXPECT_EQ(At("apply2"), "FeatureChangeTwo");
  EXPECT_EQ(At("apply1"), "FeatureSearchOne");
  EXPECT_FALSE(modifier_.ApplyBusy());
}

TEST_F(FeatureApplicationTest, OnALaterPageTheItemValueNamesTheRowNotTheSelection) {
  // Rows whose search texts occur nowhere, but for the rows that the item values name
  // (53 on page 2, 101 on page 3) and those that the selection indices would name (3, 1).
  std::vector<FeatureRow> rows;
  for (int i = 1; i <= 110; ++i) rows.push_back(Row("行", "文本型", {{"Nowhere" + std::to_string(i), "x"}}));
  rows[53 - 1] = Row("第53行", "文本型", {{"FeatureSearchOne", "FeatureChangeOne"}});
  rows[101 - 1] = Row("第101行", "文本型", {{"FeatureSearchThree", "FeatureChangeThree"}});
  rows[3 - 1] = Row("第3行", "文本型", {{"FeatureSearchTwo", "FeatureChangeTwo"}});
  rows[1 - 1] = Row("第1行", "文本型", {{"RepeatMe", "Repeat01"}});
  struct Click {
    int selectedIndex, itemCount, itemValue;
  } clicks[] = {{2, 11, 53}, {0, 11, 101}};
  for (const Click& c : clicks) modifier_.OnFeatureListDoubleClick(c.selectedIndex, c.itemCount, c.itemValue, rows);
  EXPECT_EQ(At("apply1"), "FeatureChangeOne");
  EXPECT_EQ(At("apply3"), "FeatureChangeThree");
  EXPECT_EQ(At("apply2"), "FeatureSearchTwo");
  EXPECT_EQ(At("repeat1"), "RepeatMe");
  ASSERT_EQ(view_.RestoreRows().size(), 2u);
  EXPECT_EQ(view_.RestoreRows()[0][0], G("第53行"));
  EXPECT_EQ(view_.RestoreRows()[1][0], G("第101行"));
}

TEST_F(FeatureApplicationTest, ASearchTextWithADashRestoresOnlyItsOwnRow) {
  const Text dashed = G("镇魂花坠zhhz-q1");
  Apply(Row("横线", "文本型", {{dashed, G("破幻花链zhhz-q1")}}));
  Apply(Row("重复", "文本型", {{"RepeatMe", "Repeat01"}}));
  // Its column 1 splits into "RepeatMe" and "Nowhere": the pieces must not reach the row
  // above, whose tag is one of them.
  Apply(Row("含重复", "文本型", {{"RepeatMe-Nowhere", "x"}}));
  ASSERT_EQ(view_.RestoreRows().size(), 3u);
  EXPECT_EQ(view_.RestoreRows()[0][1], dashed + "-");
  EXPECT_EQ(At("gbk"), G("破幻花链zhhz-q1"));

  Restore(2);
  EXPECT_EQ(At("repeat1"), "Repeat01");
  Restore(0);
  EXPECT_EQ(At("gbk"), dashed);
  EXPECT_EQ(Tags(modifier_.Restores()), std::vector<Text>{"RepeatMe"});
  ASSERT_EQ(view_.RestoreRows().size(), 1u);
  EXPECT_EQ(view_.RestoreRows()[0][0], G("重复"));
  // nothing of the dashed text is left behind to conflict with it
  EXPECT_FALSE(Apply(Row("横线", "文本型", {{dashed, G("破幻花链zhhz-q1")}})).conflict);
  Restore(0);
  EXPECT_EQ(At("repeat1"), "RepeatMe");
}

TEST_F(FeatureApplicationTest, ARestoreIntoAnotherProcessWritesNothingAndDropsTheRow) {
  MemoryTarget restarted;
  ASSERT_TRUE(restarted.Ready());
  const FeatureRow row = Row("旧客户端", "文本型", {{"FeatureSearchOne", "FeatureChangeOne"}, {"RepeatMe", "Repeat01"}});
  const Text refused = G("提示：旧客户端 ━ 游戏已重新启动，无法还原，已从列表移除。");
  Apply(row);
  Apply(Row("没找到", "文本型", {{"Nowhere", "x"}}));

  targetPid_ = restarted.Pid();  // the client was restarted without a discard
  Restore(0);
  EXPECT_EQ(view_.StatusText(), refused);
  EXPECT_EQ(At("apply1"), "FeatureChangeOne");
  EXPECT_EQ(restarted.ReadBack(restarted.Plant("apply1")), "FeatureSearchOne");
  ASSERT_EQ(view_.RestoreRows().size(), 1u);
  EXPECT_EQ(Tags(modifier_.Restores()), std::vector<Text>{"Nowhere"});
  Restore(0);  // a row that found nothing has nothing to refuse
  EXPECT_EQ(view_.StatusText(), G("提示：没找到 ━ 已还原！还原0处。"));

  // The same id, but the process has ended: nothing of its addresses goes anywhere.
  targetPid_ = target_.Pid();
  const ApplyOutcome applied = Apply(Row("已结束", "文本型", {{"FeatureSearchTwo", "FeatureChangeTwo"}}));
  ASSERT_EQ(applied.pairs.size(), 1u);
  ASSERT_EQ(applied.pairs[0].addresses, 1u);
  target_.End();
  Restore(0);
  EXPECT_EQ(view_.StatusText(), G("提示：已结束 ━ 游戏没有运行，无法还原，已从列表移除。"));
  EXPECT_TRUE(view_.RestoreRows().empty());
  EXPECT_TRUE(modifier_.Restores().Lists().empty());
}

TEST_F(FeatureApplicationTest, ARestoreDuringTheScanLeavesTheRunningApplicationAlone) {
  Apply(Row("旧", "文本型", {{"RepeatMe", "Repeat01"}}));
  const FeatureRow running = Row("新", "文本型", {{"FeatureSearchOne", "FeatureChangeOne"}, {"FeatureSearchTwo", "FeatureChangeTwo"}});
  bool clicked = false;
  SetMessagePumpHook([&] {
    if (clicked || modifier_.Restores().Lists().size() != 2) return;
    clicked = true;
    Restore(1);  // the running application's own row: refused
    EXPECT_EQ(view_.RestoreRows().size(), 2u);
    Restore(0);  // an earlier feature: restored at once; the running row moves up
    // and a second feature request is turned away while busy
    modifier_.OnFeatureListDoubleClick(0, 2, 1, {Row("再", "文本型", {{"FeatureSearchThree", "x"}})});
  });
  Apply(running);
  SetMessagePumpHook({});
  ASSERT_TRUE(clicked);
  EXPECT_EQ(At("repeat1"), "RepeatMe");
  EXPECT_EQ(At("apply3"), "FeatureSearchThree");
  ASSERT_EQ(view_.RestoreRows().size(), 1u);
  EXPECT_EQ(view_.RestoreRows()[0][0], G("新"));
  EXPECT_EQ(view_.RestoreRows()[0][1], "FeatureSearchOne-FeatureSearchTwo");
  ASSERT_EQ(modifier_.Restores().Lists().size(), 2u);
  EXPECT_EQ(modifier_.Restores().Lists()[0].list->Count(), 1u);
  EXPECT_EQ(At("apply1"), "FeatureChangeOne");
  Restore(0);  // once finished, it restores as usual
  EXPECT_EQ(At("apply1"), "FeatureSearchOne");
  EXPECT_EQ(target_.ReadBack(target_.Plant("apply2").address, 16), "FeatureSearchTwo");
}

// What a scan found before a reload belongs to the old game: the pair under way writes
// nothing, the later pairs do not run, and the status says why.
TEST_F(FeatureApplicationTest, ADiscardDuringTheScanStopsTheApplicationWritingNothingMore) {
  const FeatureRow row = Row("弃", "文本型", {{"FeatureSearchOne", "FeatureChangeOne"}, {"FeatureSearchTwo", "FeatureChangeTwo"}});
  bool discarded = false;
  SetMessagePumpHook([&] {
    if (discarded) return;
    discarded = true;
    modifier_.DiscardRestoreState();
  });
  Apply(row);
  SetMessagePumpHook({});
  EXPECT_EQ(At("apply1"), "FeatureSearchOne");
  EXPECT_EQ(At("apply2"), "FeatureSearchTwo");
  EXPECT_TRUE(view_.RestoreRows().empty());
  EXPECT_TRUE(modifier_.Restores().Lists().empty());
  EXPECT_FALSE(modifier_.ApplyBusy());
  EXPECT_EQ(view_.StatusText(), G("提示：弃 ━ 游戏已刷新或重启，已中断。"));
  EXPECT_FALSE(Apply(row).conflict);  // nothing recorded blocks it
}

TEST_F(FeatureApplicationTest, PairsAfterTheClientChangedGoToTheNewClient) {
  // The pairs are searched in one pass over the client that the first pair met; a later
  // pair meant for another process is scanned there on its own.
  MemoryTarget restarted;
  ASSERT_TRUE(restarted.Ready());
  const FeatureRow row = Row("换", "文本型", {{"FeatureSearchOne", "FeatureChangeOne"}, {"FeatureSearchTwo", "FeatureChangeTwo"}});
  bool changed = false;
  SetMessagePumpHook([&] {
    if (changed) return;
    changed = true;
    targetPid_ = restarted.Pid();
  });
  const ApplyOutcome outcome = Apply(row);
  SetMessagePumpHook({});
  ASSERT_TRUE(changed);
  ASSERT_EQ(outcome.pairs.size(), 2u);
  EXPECT_EQ(outcome.pairs[1].addresses, 1u);
  EXPECT_EQ(At("apply1"), "FeatureChangeOne");
  EXPECT_EQ(At("apply2"), "FeatureSearchTwo");
  EXPECT_EQ(restarted.ReadBack(restarted.Plant("apply1")), "FeatureSearchOne");
  EXPECT_EQ(restarted.ReadBack(restarted.Plant("apply2")), "FeatureChangeTwo");
}

TEST_F(FeatureApplicationTest, ADiscardStopsAByteArrayOrDoubleApplicationBeforeItsNextPair) {
  AddressList scratch;
  scratch.Append(target_.Region("text").address + 0x5000);
  engine_.WriteBackDouble(targetPid_, scratch, "98765.4321");
  scratch.Append(target_.Region("text").address + 0x5010);
  engine_.WriteBackDouble(targetPid_, scratch, "13579.2468");
  struct Case {
    FeatureRow row;
    const char* firstPlant;
    size_t firstLength;
    std::string firstUnchanged, secondUnchanged;
    uint64_t secondAt;
  } cases[] = {
      {Row("字节", "字节数组", {{"5A A5 00 00 F0 3F", "5A A5 00 00 F8 3F"}, {HexText("FeatureSearchTwo"), HexText("FeatureChangeTwo")}}),
       "bytes", 6, std::string("\x5a\xa5\x00\x00\xf0\x3f", 6), "FeatureSearchTwo", target_.Plant("apply2").address},
      {Row("双", "双浮点数", {{"98765.4321", "1.25"}, {"", ""}, {"13579.2468", "2.5"}}),
       nullptr, 8, EncodeValue(ValueKind::Double, "98765.4321"), EncodeValue(ValueKind::Double, "13579.2468"),
       target_.Region("text").address + 0x5010},
  };
  for (const Case& c : cases) {
    bool discarded = false;
    SetMessagePumpHook([&] {
      if (discarded) return;
      discarded = true;
      modifier_.DiscardRestoreState();
    });
    const ApplyOutcome outcome = Apply(c.row);
    SetMessagePumpHook({});
    ASSERT_TRUE(discarded);
    EXPECT_TRUE(outcome.pairs.empty()) << c.row.类型;
    const uint64_t firstAt = c.firstPlant ? target_.Plant(c.firstPlant).address : target_.Region("text").address + 0x5000;
    // The pair under way found its places in the old game: it writes nothing.
    EXPECT_EQ(target_.ReadBack(firstAt, c.firstLength), c.firstUnchanged);
    EXPECT_EQ(target_.ReadBack(c.secondAt, c.secondUnchanged.size()), c.secondUnchanged);
    EXPECT_FALSE(modifier_.ApplyBusy());
    EXPECT_EQ(view_.StatusText(), G("提示：") + c.row.功能名称 + G(" ━ 游戏已刷新或重启，已中断。"));
  }
}

TEST_F(FeatureApplicationTest, DiscardRestoreStateEmptiesBothWindowsRestoreState) {
  InMemoryModificationView customView;
  CustomModifier custom(customView, engine_, [this] { return IdentifyProcess(targetPid_); });
  SetMainModifier(&modifier_);
  SetCustomModifier(&custom);
  Apply(Row("主", "文本型", {{"FeatureSearchOne", "FeatureChangeOne"}}));
  custom.OnModifyClicked("FeatureSearchTwo", "FeatureChangeTwo", G("文本型"));
  DiscardRestoreState();
  SetMainModifier(nullptr);
  SetCustomModifier(nullptr);
  EXPECT_TRUE(view_.RestoreRows().empty());
  EXPECT_TRUE(customView.RestoreRows().empty());
  EXPECT_TRUE(modifier_.Restores().Lists().empty());
  EXPECT_TRUE(custom.Restores().Lists().empty());
  // nothing recorded against the old client can be written back any more
  customView.SelectRestoreRow(0);
  custom.OnRestoreListDoubleClick();
  EXPECT_EQ(At("apply2"), "FeatureChangeTwo");
  ShowStatus(-1, "no main window");  // does nothing without a registered main window
  EXPECT_NE(view_.StatusText(), "no main window");
}

TEST_F(FeatureApplicationTest, DoneStatusRevertsToReadyTextAfterFiveSeconds) {
  const auto start = std::chrono::steady_clock::now();
  // found nowhere: the status says so, and goes back as a done status would
  Apply(Row("状态", "字节数组", {{"7E 7D 7C 7B 7A 79 78", "7E"}}));
  EXPECT_EQ(view_.StatusText(), G("提示：状态 ━ 没有找到要修改的数据，请按使用说明在游戏中进入对应界面后再试。"));
  while (view_.StatusText() != ReadyText() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(view_.StatusText(), ReadyText());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
}

TEST_F(FeatureApplicationTest, ANewerStatusCancelsThePendingRevert) {
  targetPid_ = 0;
  Apply(Row("状态", "字节数组", {{"00", "00"}}));  // its status reverts after five seconds
  // What a click on a feature row does within the five seconds. Its own revert is due after
  // the cancelled one and told apart by its text: once it has come, a cancelled revert that
  // still wrote would stand between the two.
  const Text later = G("提示：稍后复原");
  modifier_.ShowStatus(6000, G("提示：使用说明"), later);
  const auto start = std::chrono::steady_clock::now();
  while (view_.StatusText() != later && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::vector<Text> history = view_.StatusHistory();
  ASSERT_GE(history.size(), 2u);
  EXPECT_EQ(std::vector<Text>(history.end() - 2, history.end()), (std::vector<Text>{G("提示：使用说明"), later}));
}

// A target holding three million copies of one value, and both windows' modifiers on it.
TEST(BroadApplication, BothWindowsWriteTheFirstMatchesAndSayTheSearchWasTooBroad) {
  constexpr size_t kCopies = 3'000'000;
  MemoryTarget target({"--broad", std::to_string(kCopies)});
  ASSERT_TRUE(target.Ready());
  ASSERT_TRUE(target.HasRegion("broad"));
  const TargetRange broad = target.Region("broad");
  const std::string word(target_plan::kBroadWord);
  ProcessMemory engine;
  InMemoryModificationView mainView, customView;
  MainModifier main(mainView, engine, [&] { return IdentifyProcess(target.Pid()); });
  CustomModifier custom(customView, engine, [&] { return IdentifyProcess(target.Pid()); });

  main.SetApplyBusy(true);
  const ApplyOutcome outcome =
      main.ApplyFeature(1, {Row("太广", "文本型", {{word, "NarrowHt"}, {"FeatureSearchOne", "FeatureChangeOne"}})});
  ASSERT_EQ(outcome.pairs.size(), 2u);
  EXPECT_TRUE(outcome.pairs[0].tooBroad);
  EXPECT_EQ(outcome.pairs[0].addresses, kMaxMatchesPerSearch);
  EXPECT_FALSE(outcome.pairs[1].tooBroad);  // the later pair still runs
  EXPECT_EQ(target.ReadBack(target.Plant("apply1")), "FeatureChangeOne");
  EXPECT_EQ(mainView.StatusText(), G("提示：太广 ━ 搜索范围太广，只修改了找到的前100万处。"));
  EXPECT_EQ(target.Count(broad, "NarrowHt"), static_cast<long long>(kMaxMatchesPerSearch));
  mainView.SelectRestoreRow(0);
  main.OnRestoreListDoubleClick();
  EXPECT_EQ(target.Count(broad, word), static_cast<long long>(kCopies));
  EXPECT_EQ(target.ReadBack(target.Plant("apply1")), "FeatureSearchOne");
  EXPECT_EQ(mainView.StatusText(), G("提示：太广 ━ 已还原！还原1000001处。"));

  custom.OnModifyClicked(HexText(word), HexText("NarrowHt"), G("字节数组"));
  EXPECT_EQ(customView.StatusText(), G(" 提示：搜索范围太广，只修改了找到的前100万处 ━ ") + HexText(word) +
                                         G(" 改成 ") + HexText("NarrowHt"));
  EXPECT_EQ(custom.BytesList().Count(), kMaxMatchesPerSearch);
  EXPECT_EQ(target.Count(broad, word), static_cast<long long>(kCopies - kMaxMatchesPerSearch));
  custom.OnModifyClicked(word, "NarrowHt", G("文本型"));  // the next million
  EXPECT_EQ(target.Count(broad, "NarrowHt"), static_cast<long long>(2 * kMaxMatchesPerSearch));
  customView.SelectRestoreRow(0);
  custom.OnRestoreListDoubleClick();
  EXPECT_EQ(target.Count(broad, "NarrowHt"), static_cast<long long>(kMaxMatchesPerSearch));
}

}  // namespace

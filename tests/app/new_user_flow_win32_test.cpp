// The main job end to end, as a new user meets it: a data folder without a client, the
// start window fetching, verifying and installing it from the demo update server, "进  入  游  戏"
// starting it and opening the main window with the client inside, and then the features of
// each value type applied from the list and from the favourites, restore, refresh, crash
// repair, the favourites across a restart and the close query. Every value is read back
// from the demo client's own report.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "client/client_record.h"
#include "app/main_window_win32.h"
#include "app/product_wiring_win32.h"
#include "app/program_state.h"
#include "app/start_window_win32.h"
#include "support/win32_text.h"
#include "catalogue/catalogue_runs.h"
#include "client/client_host_win32.h"
#include "client/discovery_win32.h"
#include "engine/feature_application.h"
#include "feature_list/feature_list_model.h"
#include "tests/app/app_fixture_win32.h"
#include "tests/app/demo_start_options_win32.h"
#include "tests/app/skin_colours_win32.h"
#include "tests/beside_this_test_win32.h"
#include "tests/gbk_literal.h"
#include "tests/update/demo_server_win32.h"
#include "update/update_service_win32.h"
#include "update/update_settings.h"

namespace {

constexpr int kMysteryShop = 10, kFourthCell = 1;

class NewUserFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGlobals();
    EndEveryClient();
    dataW_ = NewTempFolder(L"qflow");
    data_ = FromWide(dataW_);
    report_ = dataW_ + L"\\client-report.txt";
    SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", report_.c_str());
    main_.favouritesPath = data_ + "\\" + G("收藏的功能.edb");
    main_.clientPath = data_ + "\\" + G("Varneth3内嵌.exe");
    main_.dpi = 96;
    main_.versionSource = ProgramBesideThisTest("Quelmar");
    main_.endProgram = [this] { ++endCalls_; };
  }
  void TearDown() override {
    StartWindow::Destroy();
    MainWindow::Destroy();
    SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", nullptr);
    EndEveryClient();
  }

  StartWindowOptions StartOptions() {
    StartWindowOptions o = DemoStartWindowOptions(data_, server_.BaseUrl());
    o.endProgram = [this] { ++endCalls_; };
    // The product's own click, with this test's folders.
    o.enterGame = [this] { EnterGame(main_); };
    return o;
  }

  MainWindow& Main() { return *MainWindow::Current(); }
  HWND Named(const char* name) { return Main().ControlNamed(name); }
  HWND List() { return Named("列表_功能列表"); }
  const std::vector<FeatureRow>& Active() { return Main().FeatureList().ActiveRows(); }
  std::string Value(const std::string& key) const {
    const auto values = DemoValues(report_);
    const auto found = values.find(key);
    return found == values.end() ? "<missing>" : found->second;
  }
  // Until the client reports `key` other than (or equal to) `text`; the last value.
  std::string WaitValue(const std::string& key, const std::function<bool(const std::string&)>& done,
                        int ms = 20000) {
    std::string last;
    PumpUntil([&] {
      last = Value(key);
      return done(last);
    }, ms);
    return last;
  }
  void WaitForCatalogue() {
    ASSERT_TRUE(PumpUntil([this] { return !Main().Runs().Busy() && ListItemCount(List()) > 0; }, 60000));
    Pump(100);
  }
  void Search(const char* utf8) {
    ClickButton(Named("按钮_功能列表"));
    SetWindowTextGbk(Named("编辑框_搜索功能"), G(utf8));
    Key(Named("编辑框_搜索功能"), VK_RETURN);
    Pump(50);
  }
  // The first shown row named `name`; -1 when none.
  int ShownRowNamed(const char* name) {
    const int shown = std::min<int>(50, static_cast<int>(Active().size()));
    for (int i = 0; i < shown; ++i) {
      if (Active()[i].功能名称 == G(name)) return i;
    }
    return -1;
  }
  void WaitForTheClientEmbedded() {
    ASSERT_TRUE(PumpUntil([] { return MainWindow::Current() != nullptr; }, 30000));
    ASSERT_TRUE(PumpUntil([this] { return Main().Host().Embedded(); }, 30000));
    ASSERT_TRUE(IsWindowVisible(Main().Host().ClientWindow()));
    WaitForCatalogue();
  }

  std::wstring dataW_, report_;
  Text data_;
  MainWindowOptions main_;
  DemoUpdateServer server_;
  int endCalls_ = 0;
};

TEST_F(NewUserFlowTest, FirstStartToTheGameThenEveryKindOfFeatureRestoreRefreshRepairRestartAndClose) {
  std::string why;
  const std::wstring site = MakeDemoSite({}, why);
  ASSERT_FALSE(site.empty()) << why;
  START_DEMO_SERVER(server_, site);

  // First start: no client, so the start window fetches it; then the user enters the game.
  StartWindow* start = StartWindow::Open(StartOptions());
  ASSERT_NE(start, nullptr);
  SetForegroundWindow(start->Handle());
  HWND button = start->ControlNamed("按钮_进入游戏");
  ASSERT_TRUE(PumpUntil([&] { return WindowText(button) == EnterGameCaption() && IsWindowEnabled(button); }, 60000));
  ExpectSkinColoursOn(start->Handle(), start->ControlNamed("编辑框_显示板"), "the start window's display box");
  ASSERT_TRUE(GetFileAttributesW((dataW_ + L"\\" + ToWide(main_.clientPath.Gbk().substr(data_.size() + 1))).c_str()) !=
              INVALID_FILE_ATTRIBUTES);
  ClickButton(button);
  WaitForTheClientEmbedded();
  EXPECT_TRUE(PumpUntil([] { return StartWindow::Current() == nullptr; }, 5000));
  ExpectSkinColoursOn(Main().Handle(), Named("标签_提示标签"), "the main window's status label");
  ASSERT_NE(TheClientRecord().targetProcessId, 0);
  ASSERT_EQ(WaitValue("mystery_shop_4", [](const std::string& v) { return v == "wpqhs1"; }), "wpqhs1");

  // Text, from the list; restore writes it back.
  ChooseComboEntry(Named("组合框_功能选择"), kMysteryShop);
  WaitForCatalogue();
  ChooseComboEntry(Named("组合框_详功能选择"), kFourthCell);
  WaitForCatalogue();
  const FeatureRow text = Active()[0];
  ASSERT_EQ(text.搜索1, "wpqhs1");
  DoubleClickItem(List(), 0);
  EXPECT_EQ(WaitValue("mystery_shop_4", [&](const std::string& v) { return v == text.替换1; }), text.替换1);
  HWND restore = Named("列表_还原列表");
  ASSERT_EQ(ListItemCount(restore), 1);
  DoubleClickItem(restore, 0);
  EXPECT_EQ(WaitValue("mystery_shop_4", [](const std::string& v) { return v == "wpqhs1"; }), "wpqhs1");
  EXPECT_EQ(ListItemCount(restore), 0);

  // A byte array, from the list: the attack values in the client's memory.
  ChooseComboEntry(Named("组合框_功能选择"), 0);
  WaitForCatalogue();
  Search("攻击");
  const int attackRow = ShownRowNamed("修改攻击（图内修改）");
  ASSERT_GE(attackRow, 0) << "修改攻击（图内修改） is not among the search results";
  ASSERT_EQ(Active()[attackRow].类型, G("字节数组"));
  ASSERT_EQ(Active()[attackRow].搜索1, "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 24 40");
  ASSERT_EQ(Value("attack"), "1 10");
  // The client shows its two attack doubles as "%.15g" each; the row's replacement bytes
  // are the two doubles it must then hold.
  const std::string attack = DoublesShownAs(Active()[attackRow].替换1);
  EXPECT_EQ(attack, "-999999 10") << Active()[attackRow].替换1;
  DoubleClickItem(List(), attackRow);
  EXPECT_EQ(WaitValue("attack", [&](const std::string& v) { return v == attack; }), attack);

  // A double, from the favourites: added through the list's menu, applied on its page.
  Search("普通小怪100%爆率");
  const int rateRow = ShownRowNamed("普通小怪100%爆率");
  ASSERT_GE(rateRow, 0) << "普通小怪100%爆率 is not among the search results";
  const FeatureRow rate = Active()[rateRow];
  ASSERT_EQ(rate.类型, G("双浮点数"));
  ASSERT_EQ(rate.搜索1, "0.10000");
  ClickItem(List(), rateRow);
  {
    MenuChoice add(0);
    RightClickItem(List(), rateRow);
    Pump(100);
    EXPECT_TRUE(add.Chosen());
  }
  HWND favourites = Named("列表_收藏功能列表");
  ASSERT_TRUE(PumpUntil([&] { return ListItemCount(favourites) == 1; }, 5000));
  ClickButton(Named("按钮_我的收藏"));
  ASSERT_EQ(Value("minion_drop_rate"), "0.1");
  DoubleClickItem(favourites, 0);
  EXPECT_EQ(WaitValue("minion_drop_rate", [](const std::string& v) { return v == "1"; }), "1");

  // Refresh: the client rebuilds its game, and nothing is left to restore.
  ClickButton(Named("按钮_功能列表"));
  ChooseComboEntry(Named("组合框_功能选择"), kMysteryShop);
  WaitForCatalogue();
  ChooseComboEntry(Named("组合框_详功能选择"), kFourthCell);
  WaitForCatalogue();
  DoubleClickItem(List(), 0);
  EXPECT_EQ(WaitValue("mystery_shop_4", [&](const std::string& v) { return v == text.替换1; }), text.替换1);
  // A row for each application that can still be undone: the attack bytes, the double and
  // the text, in that order.
  ASSERT_EQ(ListItemCount(restore), 3);
  EXPECT_EQ(ListItemText(restore, 0), G("修改攻击（图内修改）"));
  EXPECT_EQ(ListItemText(restore, 1), rate.功能名称);
  EXPECT_EQ(ListItemText(restore, 2), text.功能名称);
  ClickButton(Named("按钮_刷新"));
  EXPECT_EQ(WaitValue("mystery_shop_4", [](const std::string& v) { return v == "wpqhs1"; }), "wpqhs1");
  EXPECT_EQ(ListItemCount(restore), 0);
  EXPECT_EQ(Value("attack"), "1 10");

  // Crash repair: a new client process, inside the window again, and it takes features.
  const int32_t before = TheClientRecord().targetProcessId;
  ClickButton(Named("按钮_崩溃修复"));
  ASSERT_TRUE(PumpUntil([&] { return !Main().Host().Repairing() && TheClientRecord().targetProcessId != before &&
                                     TheClientRecord().targetProcessId != 0; }, 30000));
  EXPECT_TRUE(Main().Host().Embedded());
  EXPECT_TRUE(IsWindowVisible(Main().Host().ClientWindow()));
  DoubleClickItem(List(), 0);
  EXPECT_EQ(WaitValue("mystery_shop_4", [&](const std::string& v) { return v == text.替换1; }, 30000), text.替换1);

  // The favourites are kept across a restart of the main window, which starts a client of
  // its own as the program's next start does (the close query ended this one).
  Main().Host().KillClient();
  MainWindow::Destroy();
  ASSERT_NE(MainWindow::Open(main_, StartClient(main_.clientPath)), nullptr);
  WaitForCatalogue();
  favourites = Named("列表_收藏功能列表");
  ASSERT_TRUE(PumpUntil([&] { return ListItemCount(favourites) == 1; }, 5000));
  EXPECT_EQ(ListItemText(favourites, 0), rate.功能名称);

  // The close query: No keeps everything, Yes ends the client and the program. The client
  // is the one the reopened window started, running: a client that is unknown or already
  // gone would pass "ended" whatever Yes does.
  const int32_t client = TheClientRecord().targetProcessId;
  ASSERT_NE(client, 0) << "the reopened window knows no client";
  UniqueHandle clientProcess(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(client)));
  ASSERT_TRUE(clientProcess) << "no process " << client;
  ASSERT_EQ(WaitForSingleObject(clientProcess.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the client has ended";
  {
    MessageBoxAnswer answer(G("信息："), IDNO);
    PostMessageW(Main().Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(answer.WaitAnswered());
    EXPECT_EQ(answer.BoxText(), G("您是否要关闭Quelmar？"));
    EXPECT_EQ(answer.Buttons(), kYesNoButtons);
  }
  EXPECT_EQ(endCalls_, 0);
  {
    MessageBoxAnswer answer(G("信息："), IDYES);
    PostMessageW(Main().Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(answer.WaitAnswered());
  }
  EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(clientProcess.get(), 0) == WAIT_OBJECT_0; }, 10000));
  EXPECT_EQ(endCalls_, 1);
}

}  // namespace

// The main window opened for real in this process, hosting the real demo client, driven by
// the messages a user's mouse and keys send.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "client/client_record.h"
#include "app/main_window_win32.h"
#include "app/program_state.h"
#include "app/unicode_window_win32.h"
#include "support/win32_text.h"
#include "catalogue/catalogue_runs.h"
#include "catalogue/generate_all.h"
#include "client/client_host_win32.h"
#include "engine/feature_application.h"
#include "engine/message_pump.h"
#include "feature_list/favourites_database.h"
#include "feature_list/feature_list_model.h"
#include "feature_list/first_letter_search.h"
#include "tests/app/app_fixture_win32.h"
#include "tests/app/main_window_fixture_win32.h"
#include "tests/beside_this_test_win32.h"
#include "tests/gbk_literal.h"

namespace {

// The demo client fills its window with this colour; the points, in the client's rectangle,
// lie where it draws no text.
constexpr COLORREF kClientBackground = RGB(24, 34, 52);
constexpr POINT kClientBackgroundPoints[] = {{100, 450}, {470, 470}, {900, 450}};

// What a person sees at a point of the screen: the screen's own pixel (under Wine the
// screen DC reads the X screen), so a window stacked over the client shows there.
COLORREF ScreenColour(POINT at) {
  HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, at.x, at.y);
  ReleaseDC(nullptr, screen);
  return colour;
}

// Whether the client's background is what the screen shows at every point, the points
// taken from where the window's client area begins, at 300 design pixels.
bool ClientSeenIn(HWND window) {
  for (const POINT& p : kClientBackgroundPoints) {
    POINT at{300 + p.x, p.y};
    ClientToScreen(window, &at);
    if (ScreenColour(at) != kClientBackground) return false;
  }
  return true;
}

// A left click at a point of a window's client area as real input: the system moves the
// focus and activates the window as for the user's own mouse.
void MouseClick(HWND window, POINT at) {
  ClientToScreen(window, &at);
  SetCursorPos(at.x, at.y);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
  Pump(200);
}

// 神秘商店修改 is category 10; its entry 第4格 (index 1) gives 59 rows whose first one
// changes the demo client's fourth shop cell "wpqhs1".
constexpr int kMysteryShop = 10, kFourthCell = 1;

// Whether a list view answers the start of a column drag with -1 (its header is locked).
bool HeaderLocked(HWND list) {
  NMHDR header{};
  header.hwndFrom = ListView_GetHeader(list);
  header.code = HDN_BEGINTRACKW;
  return SendMessageW(list, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)) == -1;
}

// EnumChildWindows's callback: keeps the first list view in *found.
BOOL CALLBACK FirstListView(HWND child, LPARAM found) {
  wchar_t kind[64] = {};
  GetClassNameW(child, kind, 64);
  if (std::wstring(kind) != WC_LISTVIEWW) return TRUE;
  *reinterpret_cast<HWND*>(found) = child;
  return FALSE;
}

// The creation sequence seen from outside, in its order: while it looks for the client's
// window (handling messages), the title is set and the favourites file exists, but no later
// step has run (no client known, no locked header, no catalogue); afterwards all have.
TEST_F(MainWindowTest, CreationSequenceLooksForTheClientAfterTitleAndFavouritesFileAndBeforeTheRest) {
  MainWindow::Destroy();
  DeleteFileW(ToWide(favourites_).c_str());
  InitGlobals();
  struct Seen {
    bool waited = false, favouritesFile = false, client = false, list = false, headerLocked = false,
         catalogue = false;
  } seen;
  SetMessagePumpHook([&] {
    PumpThreadMessages();
    if (seen.waited) return;
    HWND main = FindWindowW(nullptr, ToWide(G("Varneth3Quelmar ─ 1.1.3.0 版")).c_str());
    if (!main) return;
    seen.waited = true;
    seen.favouritesFile = GetFileAttributesW(ToWide(favourites_).c_str()) != INVALID_FILE_ATTRIBUTES;
    seen.client = TheClientRecord().targetProcessId != 0;
    HWND list = nullptr;
    EnumChildWindows(main, FirstListView, reinterpret_cast<LPARAM>(&list));
    seen.list = list != nullptr;
    seen.headerLocked = list && HeaderLocked(list);
    seen.catalogue = !Program().catalogueRows.empty();
  });
  Open();
  SetMessagePumpHook({});
  ASSERT_TRUE(seen.waited) << "no message was handled after the title was set";
  EXPECT_TRUE(seen.favouritesFile);
  // The client's process is taken before its window is looked for, and that search handles
  // messages: by the first one the process is known, the catalogue not yet filled.
  EXPECT_TRUE(seen.client);
  EXPECT_TRUE(seen.list) << "no list view in the window";
  EXPECT_FALSE(seen.headerLocked);
  EXPECT_FALSE(seen.catalogue);
  EXPECT_EQ(static_cast<uint32_t>(TheClientRecord().targetProcessId), client_.Pid());
  EXPECT_TRUE(window_->Host().Embedded());
  EXPECT_TRUE(HeaderLocked(List()));
  EXPECT_EQ(Program().catalogueRows.size(), 2573u);
}

TEST_F(MainWindowTest, CreationSequenceLeavesTheWindowAsDesigned) {
  EXPECT_EQ(WindowText(window_->Handle()), G("Varneth3Quelmar ─ 1.1.3.0 版"));
  // The client was discovered and embedded, and the window widened to its creation width.
  EXPECT_EQ(static_cast<uint32_t>(TheClientRecord().targetProcessId), client_.Pid());
  EXPECT_TRUE(window_->Host().Embedded());
  RECT outer{};
  GetWindowRect(window_->Handle(), &outer);
  EXPECT_EQ(outer.right - outer.left, 1246);
  EXPECT_EQ(outer.bottom - outer.top, 619);
  // The favourites file was made from the empty template.
  WIN32_FILE_ATTRIBUTE_DATA file{};
  ASSERT_TRUE(GetFileAttributesExW(ToWide(favourites_).c_str(), GetFileExInfoStandard, &file));
  EXPECT_EQ(file.nFileSizeLow, 1052u);
  // The category handler ran 全部功能: the whole catalogue, first page.
  EXPECT_EQ(Program().catalogueRows.size(), 2573u);
  EXPECT_EQ(ListItemCount(List()), 51);
  EXPECT_EQ(LastItem(), CountRowText(50, 2573));
  EXPECT_EQ(WindowText(Named("组合框_详功能选择")), G("全部功能"));
  EXPECT_EQ(Status(), G("提示：已就绪。\r\n1.修改前请仔细阅读修改提示\r\n2.用CE请选 Varneth3内嵌 进程\r\n3.有漏洞 意见 建议 欢迎加群反馈"));
  // The column headers are locked: a notification reaching a list is answered with -1.
  for (const char* list : {"列表_功能列表", "列表_还原列表", "列表_收藏功能列表"}) {
    EXPECT_TRUE(HeaderLocked(Named(list))) << list;
  }
}

TEST_F(MainWindowTest, ControlsSitWhereTheDesignPutsThem) {
  struct Placed {
    const char* name;
    RECT rect;  // left, top, right, bottom in the window's client area
    const char* text;
  };
  const Placed table[] = {
      {"外形框1", {0, 0, 60, 590}, nullptr},
      {"选择夹_功能", {60, 0, 260, 590}, nullptr},
      {"标签_提示标签", {60, 390, 260, 480}, nullptr},
      {"列表_还原列表", {60, 480, 260, 590}, nullptr},
      {"外形框", {260, 0, 300, 590}, nullptr},
      {"按钮_功能列表", {1, 10, 59, 40}, "功能列表"},
      {"按钮_我的收藏", {1, 41, 59, 71}, "我的收藏"},
      {"按钮_常用工具", {1, 72, 59, 102}, "常用工具"},
      {"列表_功能列表", {60, 100, 260, 390}, nullptr},
      // The favourites list leaves room below for the hotkeys and the interval of the kept
      // favourites.
      {"列表_收藏功能列表", {60, 4, 260, 286}, nullptr},
      {"按钮_设置热键", {60, 290, 260, 312}, "设置热键"},
      {"标签_全部修改热键", {64, 318, 134, 338}, "全部修改："},
      {"按钮_全部修改热键", {134, 314, 256, 336}, "无"},
      {"标签_暂停保持热键", {64, 342, 134, 362}, "暂停保持："},
      {"按钮_暂停保持热键", {134, 338, 256, 360}, "无"},
      {"标签_保持间隔", {64, 366, 134, 386}, "保持间隔："},
      {"组合框_保持间隔", {134, 362, 256, 384}, nullptr},
      {"按钮_搜索功能", {228, 70, 256, 92}, "←┘"},
      {"按钮_刷新", {261, 10, 299, 40}, "刷新"},
      {"按钮_清理白屏", {261, 50, 299, 90}, "清理\r\n白屏"},
      {"按钮_静音", {261, 100, 299, 120}, "静音"},
      {"按钮_静音取消", {261, 121, 299, 141}, "开音"},
      {"按钮_游戏脱离", {261, 440, 299, 480}, "游戏\r\n脱离"},
      {"按钮_游戏嵌入", {261, 490, 299, 530}, "游戏\r\n嵌入"},
      {"按钮_崩溃修复", {261, 540, 299, 580}, "崩溃\r\n修复"},
      {"按钮_汉字转U码", {90, 10, 230, 40}, "Unicode转码"},
      {"按钮_自定义修改", {90, 50, 230, 80}, "自定义修改"},
      {"按钮_代码查看器", {90, 90, 230, 120}, "代码查看器"},
  };
  for (const Placed& p : table) {
    HWND control = Named(p.name);
    ASSERT_NE(control, nullptr) << p.name;
    const RECT r = RectIn(window_->Handle(), control);
    EXPECT_EQ(r.left, p.rect.left) << p.name;
    EXPECT_EQ(r.top, p.rect.top) << p.name;
    EXPECT_EQ(r.right, p.rect.right) << p.name;
    EXPECT_EQ(r.bottom, p.rect.bottom) << p.name;
    if (p.text) {
      EXPECT_EQ(WindowText(control), G(p.text)) << p.name;
    }
  }
  // The categories in their order, the first one selected.
  HWND categories = Named("组合框_功能选择");
  EXPECT_EQ(SendMessageW(categories, CB_GETCOUNT, 0, 0), 13);
  EXPECT_EQ(SendMessageW(categories, CB_GETCURSEL, 0, 0), 0);
}

TEST_F(MainWindowTest, PageButtonsSwitchPagesAndKeepOneSelected) {
  const char* const buttons[] = {"按钮_功能列表", "按钮_我的收藏", "按钮_常用工具"};
  const char* const shown[] = {"列表_功能列表", "列表_收藏功能列表", "按钮_汉字转U码"};
  // Each click, the last one on the page already shown, which changes nothing.
  for (int click : {1, 2, 0, 0}) {
    ClickButton(Named(buttons[click]));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(SendMessageW(Named(buttons[i]), BM_GETCHECK, 0, 0) == BST_CHECKED, i == click) << click << " " << i;
      EXPECT_EQ(IsWindowVisible(Named(shown[i])) != FALSE, i == click) << click << " " << i;
    }
  }
}

TEST_F(MainWindowTest, CategoryAndSubFeatureGiveTheirFirstPageAndCountRow) {
  struct Case {
    int category, entry;
    GeneratorStart start;
  };
  const Case cases[] = {
      {kMysteryShop, -1, {Category::MysteryShop, "4"}},
      {kMysteryShop, kFourthCell, {Category::MysteryShop, "6"}},
      {4, 1, {Category::DropRate, G("小怪爆率")}},
      {1, -1, {Category::Basic, ""}},
  };
  for (const Case& c : cases) {
    Choose(c.category, c.entry);
    const std::vector<FeatureRow> expected = GenerateRows(c.start);
    const int shown = std::min<int>(50, static_cast<int>(expected.size()));
    ASSERT_EQ(ListItemCount(List()), shown + 1) << c.category;
    for (int i = 0; i < shown; ++i) EXPECT_EQ(ListItemText(List(), i), expected[i].功能名称) << c.category << " " << i;
    EXPECT_EQ(LastItem(), CountRowText(shown, static_cast<int>(expected.size())));
    EXPECT_EQ(Active(), expected);
  }
  EXPECT_EQ(SendMessageW(Named("组合框_详功能选择"), CB_GETCOUNT, 0, 0), 1);
}

TEST_F(MainWindowTest, WheelAndKeyboardPageOntoTheCountRow) {
  Choose(kMysteryShop, kFourthCell);
  ASSERT_EQ(LastItem(), CountRowText(50, 59));
  // A wheel turned away from the user, or one far from the bottom, shows nothing more.
  Wheel(List(), 120);
  EXPECT_EQ(ListItemCount(List()), 51);
  SendMessageW(List(), LVM_ENSUREVISIBLE, 0, FALSE);
  Wheel(List(), -120);
  EXPECT_EQ(ListItemCount(List()), 51);
  // At the bottom, toward the user: the next page.
  SendMessageW(List(), LVM_ENSUREVISIBLE, 50, FALSE);
  Wheel(List(), -120);
  EXPECT_EQ(ListItemCount(List()), 60);
  EXPECT_EQ(LastItem(), CountRowText(59, 59));

  // Keyboard: End moves onto the count row, which pages in the rest.
  Choose(kMysteryShop, kFourthCell);
  ASSERT_EQ(ListItemCount(List()), 51);
  SetFocus(List());
  Key(List(), VK_END);
  ASSERT_TRUE(PumpUntil([this] { return ListItemCount(List()) == 60; }, 3000));
  EXPECT_EQ(LastItem(), CountRowText(59, 59));
  for (int i = 0; i < 59; ++i) EXPECT_EQ(ListItemText(List(), i), Active()[i].功能名称);
}

TEST_F(MainWindowTest, ClickShowsUsageTextWhichRevertsAfterTenSeconds) {
  Choose(kMysteryShop, kFourthCell);
  ClickItem(List(), 2);
  EXPECT_EQ(Status(), Active()[2].使用说明);
  // The count row shows nothing.
  ClickItem(List(), 50);
  EXPECT_EQ(Status(), Active()[2].使用说明);
  Pump(9000);
  EXPECT_EQ(Status(), Active()[2].使用说明);
  EXPECT_TRUE(PumpUntil([this] { return Status() == ReadyText(); }, 3000));
}

TEST_F(MainWindowTest, DoubleClickAppliesToTheClientRefusesASecondApplyAndRestores) {
  Choose(kMysteryShop, kFourthCell);
  const FeatureRow first = Active()[0];
  ASSERT_EQ(first.搜索1, "wpqhs1");
  ASSERT_EQ(client_.Value("mystery_shop_4"), "wpqhs1");

  // While the first application scans, a double-click on another row is turned away.
  bool triedSecond = false, busyDuringScan = false;
  SetMessagePumpHook([&] {
    if (!triedSecond) {
      triedSecond = true;
      busyDuringScan = window_->Modifier().ApplyBusy();
      DoubleClickItem(List(), 3);
    }
    PumpThreadMessages();
  });
  DoubleClickItem(List(), 0);
  SetMessagePumpHook({});
  EXPECT_TRUE(triedSecond);
  EXPECT_TRUE(busyDuringScan);
  EXPECT_EQ(client_.WaitForValue("mystery_shop_4", first.替换1), first.替换1);
  HWND restore = Named("列表_还原列表");
  ASSERT_EQ(ListItemCount(restore), 1);  // the refused row added nothing
  EXPECT_EQ(ListItemText(restore, 0), first.功能名称);
  EXPECT_EQ(ListItemText(restore, 0, 1), RestoreSearchesAfterPair(first, 5));
  EXPECT_EQ(Status(), G("提示：") + first.功能名称 + G(" ━ 已修改完成！"));
  EXPECT_FALSE(window_->Modifier().ApplyBusy());

  // The next row shares the search text: the conflict message, nothing changed.
  {
    MessageBoxAnswer answer(G("信息："), IDOK);
    DoubleClickItem(List(), 1);
    ASSERT_TRUE(answer.WaitAnswered());
    EXPECT_EQ(answer.BoxText(), G("先前修改过的和【") + Active()[1].功能名称 + G("】功能有冲突哦，请还原后重试。"));
    EXPECT_EQ(answer.Buttons(), kOkButton);
  }
  EXPECT_EQ(ListItemCount(restore), 1);
  EXPECT_EQ(Status(), ReadyText());
  EXPECT_FALSE(window_->Modifier().ApplyBusy());

  // The count row applies nothing.
  DoubleClickItem(List(), 50);
  EXPECT_EQ(ListItemCount(restore), 1);

  // Restore writes the text back at every place its pairs wrote, and removes the row.
  size_t written = 0;
  for (const TaggedList& list : window_->Modifier().Restores().Lists()) written += list.list->Count();
  ASSERT_GE(written, 1u);
  DoubleClickItem(restore, 0);
  // Read at once: the status goes back to the ready text 5 s later.
  const Text restored = Status();
  EXPECT_EQ(client_.WaitForValue("mystery_shop_4", "wpqhs1"), "wpqhs1");
  EXPECT_EQ(ListItemCount(restore), 0);
  EXPECT_TRUE(IsRestoreOf(restored, first.功能名称, written, 1, 0));
}

TEST_F(MainWindowTest, FavouritesAddedAndRemovedThroughTheMenusAndKeptAcrossARestart) {
  Choose(kMysteryShop, kFourthCell);
  const FeatureRow second = Active()[1], third = Active()[2];
  HWND favourites = Named("列表_收藏功能列表");
  for (int item : {1, 2}) {
    ClickItem(List(), item);
    MenuChoice choose(0);
    RightClickItem(List(), item);
    Pump(100);
    EXPECT_TRUE(choose.Chosen());
  }
  ASSERT_TRUE(PumpUntil([&] { return ListItemCount(favourites) == 2; }, 5000));
  EXPECT_EQ(ListItemText(favourites, 0), second.功能名称);
  EXPECT_EQ(ListItemText(favourites, 1), third.功能名称);
  // The count row offers no menu (selecting it first pages in the rest).
  ClickItem(List(), 50);
  ASSERT_TRUE(PumpUntil([this] { return ListItemCount(List()) == 60; }, 3000));
  ClickItem(List(), 59);
  {
    MenuChoice none(0);
    RightClickItem(List(), 59);
    ASSERT_TRUE(none.LookedAfterNow());
    EXPECT_FALSE(none.Chosen());
  }

  Reopen();
  favourites = Named("列表_收藏功能列表");
  ASSERT_TRUE(PumpUntil([&] { return ListItemCount(favourites) == 2; }, 5000));
  EXPECT_EQ(ListItemText(favourites, 1), third.功能名称);
  ClickButton(Named("按钮_我的收藏"));
  ClickItem(favourites, 1);
  EXPECT_EQ(Status(), third.使用说明);
  {
    MenuChoice choose(0);
    RightClickItem(favourites, 0);
    Pump(100);
    EXPECT_TRUE(choose.Chosen());
  }
  ASSERT_TRUE(PumpUntil([&] { return ListItemCount(favourites) == 1; }, 5000));
  EXPECT_EQ(ListItemText(favourites, 0), third.功能名称);

  FavouritesDatabase file;
  ASSERT_EQ(file.Open(favourites_, false), FavouritesStatus::kOk);
  EXPECT_EQ(file.RecordCount(), 1);
}

TEST_F(MainWindowTest, DoubleClickOnAFavouriteAppliesIt) {
  Choose(kMysteryShop, kFourthCell);
  const FeatureRow first = Active()[0];
  ClickItem(List(), 0);
  {
    MenuChoice choose(0);
    RightClickItem(List(), 0);
    Pump(100);
  }
  HWND favourites = Named("列表_收藏功能列表");
  ASSERT_TRUE(PumpUntil([&] { return ListItemCount(favourites) == 1; }, 5000));
  ClickButton(Named("按钮_我的收藏"));
  DoubleClickItem(favourites, 0);
  EXPECT_EQ(client_.WaitForValue("mystery_shop_4", first.替换1), first.替换1);
  EXPECT_EQ(ListItemText(Named("列表_还原列表"), 0), first.功能名称);
}

TEST_F(MainWindowTest, SearchByChineseAndFirstLettersEmptyAndWithTheCueText) {
  Choose(kMysteryShop, kFourthCell);
  const std::vector<FeatureRow> all = Active();
  HWND box = Named("编辑框_搜索功能");
  EXPECT_EQ(WindowText(box), G("支持首字母搜索"));
  struct Case {
    const char* keyword;
    bool narrows;
  };
  for (const Case& c : {Case{"强化石", true}, Case{"sjqhs", true}, Case{"  ", false}, Case{"支持首字母搜索", false}}) {
    Search(G(c.keyword));
    const std::vector<FeatureRow> hits = SearchFeatures(TrimSearchKeyword(G(c.keyword)), all);
    const std::vector<FeatureRow>& expected = c.narrows ? hits : all;
    ASSERT_FALSE(expected.empty()) << c.keyword;
    if (c.narrows) {
      EXPECT_LT(expected.size(), all.size()) << c.keyword;
    }
    const int shown = std::min<int>(50, static_cast<int>(expected.size()));
    ASSERT_EQ(ListItemCount(List()), shown + 1) << c.keyword;
    EXPECT_EQ(ListItemText(List(), 0), expected[0].功能名称) << c.keyword;
    EXPECT_EQ(LastItem(), CountRowText(shown, static_cast<int>(expected.size()))) << c.keyword;
    EXPECT_EQ(Active(), expected) << c.keyword;
  }
  // Enter was swallowed: the box holds no line break.
  EXPECT_EQ(WindowText(box).find('\r'), Text::npos);
}

TEST_F(MainWindowTest, SearchBoxCueTextFollowsTheFocus) {
  HWND box = Named("编辑框_搜索功能");
  SetFocus(box);
  Pump(50);
  EXPECT_EQ(WindowText(box), Text());
  SetFocus(List());
  Pump(50);
  EXPECT_EQ(WindowText(box), G("支持首字母搜索"));
  SetFocus(box);
  SetWindowTextGbk(box, "qlg");
  SetFocus(List());
  Pump(50);
  EXPECT_EQ(WindowText(box), "qlg");
}

// The list and ActiveRows name the same rows whichever comes first: a search during a run,
// or a new selection while hits are shown.
TEST_F(MainWindowTest, ListAndActiveRowsAgreeWhenSearchAndCatalogueRunCross) {
  Choose(kMysteryShop, kFourthCell);
  // A new selection while hits are shown: the list leaves the hits at once.
  Search(G("强化石"));
  ASSERT_LT(Active().size(), 59u);
  ChooseComboEntry(Named("组合框_详功能选择"), 2);
  EXPECT_EQ(ListItemText(List(), 0), Active()[0].功能名称);
  EXPECT_EQ(LastItem(), CountRowText(std::min<int>(50, Active().size()), Active().size()));
  WaitForCatalogue();

  // A search while a run is going: the run's refill drops the hits, and the search box keeps
  // what the user typed. The run is held after its first row until the search is done, so
  // it is going for sure.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };
  const auto gate = std::make_shared<Gate>();
  window_->Runs().SetBeforeStopTest([gate](const GeneratorRun& run) {
    if (run.rows.empty()) return;
    std::unique_lock<std::mutex> lock(gate->mutex);
    // A run that is stopped goes on to its end at once, as it would unheld.
    for (int waited = 0; !gate->open && !(run.stop && run.stop->load()) && waited < 60000; waited += 10) {
      gate->opened.wait_for(lock, std::chrono::milliseconds(10));
    }
  });
  ChooseComboEntry(Named("组合框_功能选择"), 0);  // 全部功能, a long run
  Search(G("强化石"));
  ASSERT_TRUE(window_->Runs().Busy());
  {
    std::lock_guard<std::mutex> lock(gate->mutex);
    gate->open = true;
  }
  gate->opened.notify_all();
  WaitForCatalogue();
  window_->Runs().SetBeforeStopTest(nullptr);
  EXPECT_EQ(Program().catalogueRows.size(), 2573u);
  EXPECT_EQ(WindowText(Named("编辑框_搜索功能")), G("强化石"));
  EXPECT_EQ(&Active(), &Program().catalogueRows);
  EXPECT_EQ(LastItem(), CountRowText(50, static_cast<int>(Active().size())));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ListItemText(List(), i), Active()[i].功能名称);
}

// One line of the demo client's report ("stream BE B2 …"); "<missing>" when there is none.
std::string ReportLine(const std::wstring& report, const std::string& key) {
  const std::string text = ReadReportFile(report);
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
    if (line == key) return "";
    at = end + 1;
  }
  return "<missing>";
}

// The line of the first report the client began after this call, so that whatever reached
// the client before it shows; "<missing>" when none came. (The report being written at the
// call may have been begun before it.)
std::string ReportLineBegunAfterNow(const std::wstring& report, const std::string& key) {
  if (!WaitForReportBegunAfterNow(report)) return "<missing>";
  return ReportLine(report, key);
}

// The seven client buttons clicked as a user clicks them: each sends its own command bytes
// to the client and does its own further action.
TEST_F(MainWindowTest, EachClientButtonSendsItsOwnBytesAndDoesItsOwnAction) {
  const std::wstring report = client_.ReportPath();
  ASSERT_TRUE(PumpUntil([&] { return ReportLine(report, "connections") == "1"; }, 10000));
  ASSERT_TRUE(window_->Host().Embedded());
  HWND restore = Named("列表_还原列表");
  // A restore row, which a refresh, a white-screen clearing (both rebuild the game at other
  // addresses) or a repair discards.
  const auto applyOne = [&] {
    Choose(kMysteryShop, kFourthCell);
    DoubleClickItem(List(), 0);
    return PumpUntil([&] { return ListItemCount(restore) == 1 && !window_->Modifier().ApplyBusy(); }, 30000);
  };

  struct Case {
    const char* button;
    const char* hex;                         // what the client receives
    bool discardsRestores;                   // a restore row made before it is gone after it
    std::function<bool()> effect;            // what follows, seen from outside
  } cases[] = {
      {"按钮_静音", "BE B2 D2 F4", false, [&] { return ReportLine(report, "muted") == "1"; }},
      {"按钮_静音取消", "BF AA D2 F4", false, [&] { return ReportLine(report, "muted") == "0"; }},
      {"按钮_清理白屏", "C7 E5 C0 ED B0 D7 C6 C1", true,
       [&] { return ReportLine(report, "repaints") == "1" && ListItemCount(restore) == 0; }},
      {"按钮_刷新", "CB A2 D0 C2", true,
       [&] { return ReportLine(report, "refreshes") == "1" && ListItemCount(restore) == 0; }},
      {"按钮_游戏脱离", "D3 CE CF B7 CD D1 C0 EB", false, [&] { return !window_->Host().Embedded(); }},
      {"按钮_游戏嵌入", "D3 CE CF B7 C7 B6 C8 EB", false,
       [&] { return window_->Host().Embedded() && ReportLine(report, "embedded_notice") == "1"; }},
  };
  std::string stream;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    if (c.discardsRestores) {
      ASSERT_TRUE(applyOne());
    }
    ClickButton(Named(c.button));
    stream += (stream.empty() ? "" : " ") + std::string(c.hex);
    EXPECT_TRUE(PumpUntil([&] { return ReportLine(report, "stream") == stream; }, 10000))
        << ReportLine(report, "stream");
    EXPECT_TRUE(PumpUntil(c.effect, 10000));
  }
  EXPECT_EQ(ReportLineBegunAfterNow(report, "stream"), stream);

  // 崩溃修复 sends nothing: it kills the client, starts another, reconnects, embeds it again
  // and discards the restore state.
  ASSERT_TRUE(applyOne());
  const uint32_t before = static_cast<uint32_t>(TheClientRecord().targetProcessId);
  const std::wstring second = NewTempFolder(L"qapp_repair") + L"\\report.txt";
  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", second.c_str());
  ClickButton(Named("按钮_崩溃修复"));
  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", nullptr);
  EXPECT_TRUE(PumpUntil([&] { return !client_.Running(); }, 10000));
  EXPECT_EQ(ReportLine(report, "stream"), stream);
  EXPECT_TRUE(PumpUntil([&] { return ReportLine(second, "connections") == "1"; }, 30000));
  EXPECT_NE(static_cast<uint32_t>(TheClientRecord().targetProcessId), before);
  EXPECT_NE(TheClientRecord().targetProcessId, 0);
  EXPECT_TRUE(window_->Host().Embedded());
  EXPECT_EQ(ListItemCount(restore), 0);
  EXPECT_EQ(ReportLineBegunAfterNow(second, "stream"), "");
}

// The way the product embeds on Windows, through the main window: the client's window
// becomes the main window's child, goes back to the desktop on 游戏脱离 and comes back on
// 游戏嵌入, and a feature applied from the list still reaches the client.
TEST_F(MainWindowTest, OnTheReparentingPathEmbedDetachEmbedAndApply) {
  embedPath_ = EmbedPath::Reparent;
  Reopen();
  HWND client = window_->Host().ClientWindow();
  ASSERT_NE(client, nullptr);
  const auto isChildOfMain = [&] {
    return GetAncestor(client, GA_PARENT) == window_->Handle() && (GetWindowLongW(client, GWL_STYLE) & WS_CHILD);
  };
  EXPECT_TRUE(window_->Host().Embedded());
  EXPECT_TRUE(isChildOfMain());

  ClickButton(Named("按钮_游戏脱离"));
  EXPECT_FALSE(window_->Host().Embedded());
  EXPECT_EQ(GetAncestor(client, GA_PARENT), GetDesktopWindow());
  EXPECT_FALSE(GetWindowLongW(client, GWL_STYLE) & WS_CHILD);

  ClickButton(Named("按钮_游戏嵌入"));
  EXPECT_TRUE(window_->Host().Embedded());
  EXPECT_TRUE(isChildOfMain());

  Choose(kMysteryShop, kFourthCell);
  const FeatureRow first = Active()[0];
  ASSERT_EQ(client_.Value("mystery_shop_4"), first.搜索1);
  DoubleClickItem(List(), 0);
  EXPECT_EQ(client_.WaitForValue("mystery_shop_4", first.替换1), first.替换1);
  EXPECT_TRUE(isChildOfMain());
}

TEST_F(MainWindowTest, CloseQueryNoKeepsEverythingYesKillsTheClientAndEnds) {
  {
    MessageBoxAnswer answer(G("信息："), IDNO);
    PostMessageW(window_->Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(answer.WaitAnswered());
    EXPECT_EQ(answer.BoxText(), G("您是否要关闭Quelmar？"));
    EXPECT_EQ(answer.Buttons(), kYesNoButtons);
    EXPECT_FALSE(answer.ShowedIcon());
  }
  // A client ended by the answer writes no report after it.
  ASSERT_TRUE(PumpPastPostedMessages());
  EXPECT_TRUE(client_.WaitForReportBegunAfterNow()) << "the client reports no more";
  EXPECT_TRUE(IsWindow(window_->Handle()));
  EXPECT_TRUE(client_.Running());
  EXPECT_EQ(endCalls_, 0);
  {
    MessageBoxAnswer answer(G("信息："), IDYES);
    PostMessageW(window_->Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(answer.WaitAnswered());
    EXPECT_EQ(answer.Buttons(), kYesNoButtons);
  }
  EXPECT_TRUE(PumpUntil([this] { return !client_.Running(); }, 10000));
  EXPECT_EQ(endCalls_, 1);
  // The window goes only with the program.
  EXPECT_TRUE(IsWindow(window_->Handle()));
}

// The client is seen inside the window: the main window was shown after the client, every
// move of the focus into it raises it, and it comes back from the task bar.
TEST_F(MainWindowTest, TheHostedClientIsSeenInsideTheWindowWhateverRaisesTheWindow) {
  HWND main = window_->Handle();
  EXPECT_TRUE(PumpUntil([&] { return ClientSeenIn(main); }, 10000)) << "right after opening";

  struct Step {
    const char* what;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"a click on a feature", [&] { MouseClick(main, {100, 150}); }},
      {"a click on the search box", [&] { MouseClick(main, {120, 80}); }},
      {"the focus moved by the program", [&] { SetFocus(Named("列表_还原列表")); }},
      {"minimised and restored",
       [&] {
         SendMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
         Pump(300);
         SendMessageW(main, WM_SYSCOMMAND, SC_RESTORE, 0);
       }},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_TRUE(PumpUntil([&] { return ClientSeenIn(main); }, 10000)) << step.what;
  }

  // A tool window made always on top and back, and then a click back into the main window.
  ClickButton(Named("按钮_常用工具"));
  ClickButton(Named("按钮_汉字转U码"));
  ASSERT_NE(window_->Converter(), nullptr);
  HWND converter = window_->Converter()->Handle();
  SetWindowPos(converter, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  HWND onTop = window_->Converter()->ControlNamed("选择框_窗口置顶");
  ClickButton(onTop);
  ASSERT_TRUE(GetWindowLongW(converter, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(PumpUntil([&] { return ClientSeenIn(main); }, 10000)) << "a tool window always on top";
  ClickButton(onTop);
  ASSERT_FALSE(GetWindowLongW(converter, GWL_EXSTYLE) & WS_EX_TOPMOST);
  MouseClick(main, {100, 150});
  EXPECT_TRUE(PumpUntil([&] { return ClientSeenIn(main); }, 10000)) << "back from a tool window";
}

// At a higher DPI the client fills the scaled client area: it starts where the scaled
// button bar ends, and the window is widened to the scaled creation width.
TEST_F(MainWindowTest, AtAHigherDpiTheClientFollowsTheScaledLayout) {
  MainWindow::Destroy();
  MainWindowOptions options;
  options.favouritesPath = favourites_;
  options.clientPath = FromWide(ProgramBesideThisTest(Utf16ToUtf8(u"Varneth3内嵌")));
  options.dpi = 144;
  options.versionSource = ProgramBesideThisTest("Quelmar");
  options.endProgram = [this] { ++endCalls_; };
  window_ = MainWindow::Open(options, client_.Handover());
  ASSERT_NE(window_, nullptr);
  WaitForCatalogue();
  HWND main = window_->Handle();
  const HWND client = window_->Host().ClientWindow();
  ASSERT_NE(client, nullptr);

  POINT origin{0, 0};
  ClientToScreen(main, &origin);
  RECT placed{};
  GetWindowRect(client, &placed);
  EXPECT_EQ(placed.left - origin.x, RectIn(main, Named("外形框")).right);
  EXPECT_EQ(placed.left - origin.x, 450);
  EXPECT_EQ(placed.top - origin.y, 0);
  EXPECT_EQ(placed.right - placed.left, 1410);
  EXPECT_EQ(placed.bottom - placed.top, 885);
  // The system caps a window at the widest it can be dragged to, which a small screen
  // reaches at this scale.
  const auto widthFor = [](int scaled) { return std::min(scaled, GetSystemMetrics(SM_CXMAXTRACK)); };
  RECT outer{};
  GetWindowRect(main, &outer);
  EXPECT_EQ(outer.right - outer.left, widthFor(1869));

  // Detached and embedded again, at the embedding width.
  ClickButton(Named("按钮_游戏脱离"));
  GetWindowRect(main, &outer);
  EXPECT_EQ(outer.right - outer.left, widthFor(453));
  ClickButton(Named("按钮_游戏嵌入"));
  GetWindowRect(main, &outer);
  EXPECT_EQ(outer.right - outer.left, widthFor(1863));
  GetWindowRect(client, &placed);
  origin = POINT{0, 0};
  ClientToScreen(main, &origin);
  EXPECT_EQ(placed.left - origin.x, 450);
  EXPECT_EQ(placed.right - placed.left, 1410);
}

}  // namespace

// The favourites' hotkeys in the real main window over the real demo client. The keys are
// real input (SendInput), which goes where a player's keys go: to the hotkey of whoever
// registered the combination, otherwise to the window that has the focus. A hotkey given in
// the 设置热键 box toggles its favourite while the focus is in the client's own window; with
// another window in front the keys are that window's; a combination another process holds
// shows as taken; 全部修改 and 暂停保持 have keys too; all of it outlives the window.
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "app/favourites_page_win32.h"
#include "app/hotkey_box_win32.h"
#include "app/hotkeys.h"
#include "client/client_host_win32.h"
#include "feature_list/favourites_store.h"
#include "feature_list/kept_file.h"
#include "tests/app/add_favourites_win32.h"
#include "tests/app/main_window_fixture_win32.h"
#include "tests/demo_client_win32.h"
#include "tests/long_catalogue_rows.h"

namespace {

constexpr int kMysteryShop = 10, kFourthCell = 1;
constexpr int kIntervalOff = 0;  // entry of 组合框_保持间隔
const char kApplied[] = "-999999 10";

// The combination pressed and let go as real keys: the modifiers, the key, then back up.
void Press(KeyCombination keys) {
  std::vector<WORD> modifiers;
  if (keys.modifiers & kComboCtrl) modifiers.push_back(VK_CONTROL);
  if (keys.modifiers & kComboAlt) modifiers.push_back(VK_MENU);
  if (keys.modifiers & kComboShift) modifiers.push_back(VK_SHIFT);
  std::vector<INPUT> input;
  const auto add = [&input](WORD key, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = key;
    i.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    input.push_back(i);
  };
  for (const WORD m : modifiers) add(m, false);
  add(static_cast<WORD>(keys.key), false);
  add(static_cast<WORD>(keys.key), true);
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) add(*m, true);
  SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

// A top-level window of its own that records the keys it gets: another program's window
// in front, as far as the main window can tell.
class KeyWitness {
 public:
  KeyWitness() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuelmarTestKeyWitness";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"witness", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                            nullptr, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~KeyWitness() { DestroyWindow(hwnd_); }
  HWND Handle() const { return hwnd_; }
  const std::vector<WPARAM>& Keys() const { return keys_; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<KeyWitness*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) self->keys_.push_back(wParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  HWND hwnd_ = nullptr;
  std::vector<WPARAM> keys_;
};

class FavouriteHotkeysTest : public MainWindowTest {
 protected:
  HWND Favourites() const { return Named("列表_收藏功能列表"); }
  FavouritesPage& Page() { return window_->Page(); }
  void LoadRows() {
    Choose(kMysteryShop, kFourthCell);
    text_ = Active()[0];
    ASSERT_EQ(text_.搜索1, "wpqhs1");
    attack_ = CatalogueRowNamed(*WholeCatalogue(), G("修改攻击（图内修改）"));
    ASSERT_EQ(DoublesShownAs(attack_.替换1), kApplied);
  }
  void OpenWithFavourites(const std::vector<FeatureRow>& rows) {
    MainWindow::Destroy();
    AddToFile(favourites_, rows);
    Open();
    ShowFavourites(static_cast<int>(rows.size()));
    ChooseComboEntry(Named("组合框_保持间隔"), kIntervalOff);
  }
  void ShowFavourites(int count) {
    ASSERT_TRUE(PumpUntil([&] { return ListItemCount(Favourites()) == count && window_->Kept().Read(); }, 120000));
    ClickButton(Named("按钮_我的收藏"));
  }
  bool Checked(int index) const { return ListView_GetCheckState(Favourites(), index) != 0; }
  int32_t IdOf(int index) { return window_->Favourites().FavouriteIds()[static_cast<size_t>(index)]; }
  KeptSettings KeptOnDisk() const {
    KeptSettings settings;
    EXPECT_EQ(ReadKeptSettings(favourites_, &settings), FileAccess::kOk);
    return settings;
  }
  // Opens the box with `button` and presses `keys` in it; whether the box closed.
  bool GiveThroughBox(const char* button, KeyCombination keys) {
    return OpenBoxWith(button) && PressInBox(keys) &&
           PumpUntil([&] { return Page().OpenBox() == nullptr; }, 5000);
  }
  bool OpenBoxWith(const char* button) {
    ClickButton(Named(button));
    return PumpUntil([&] { return Page().OpenBox() != nullptr; }, 5000);
  }
  // Presses `keys` in the open box, its field having the focus.
  bool PressInBox(KeyCombination keys) {
    const HWND box = Page().OpenBox()->Handle();
    const HWND field = Page().OpenBox()->ControlNamed("热键框_热键");
    SetForegroundWindow(box);
    SetFocus(field);
    if (!PumpUntil([&] { return GetForegroundWindow() == box && GetFocus() == field; }, 5000)) return false;
    Press(keys);
    return true;
  }
  Text BoxReason() { return Page().OpenBox() ? WindowText(Page().OpenBox()->ControlNamed("标签_热键原因")) : Text(); }
  // The focus into the client's own window, and the hotkeys registered for it.
  void FocusTheClient() {
    const HWND client = window_->Host().ClientWindow();
    ASSERT_NE(client, nullptr);
    SetForegroundWindow(client);
    ASSERT_TRUE(PumpUntil([&] { return GetAncestor(GetForegroundWindow(), GA_ROOTOWNER) == window_->Handle(); }, 10000));
    ASSERT_TRUE(PumpUntil([&] { return !Page().Registered().empty(); }, 10000)) << "no hotkey registered in front";
  }
  Text HotkeyCell(int index) const { return ListItemText(Favourites(), index, 1); }

  FeatureRow text_, attack_;
};

const KeyCombination kCtrlF5{kComboCtrl, VK_F5}, kCtrlShiftF6{kComboCtrl | kComboShift, VK_F6}, kF8{0, VK_F8},
    kCtrlShiftF7{kComboCtrl | kComboShift, VK_F7};

TEST_F(FavouriteHotkeysTest, AHotkeyTogglesItsFavouriteFromTheClientsWindowAndOutlivesTheWindow) {
  LoadRows();
  OpenWithFavourites({attack_, text_});
  ClickItem(Favourites(), 1);
  ASSERT_TRUE(GiveThroughBox("按钮_设置热键", kCtrlF5));
  EXPECT_EQ(HotkeyCell(1), "Ctrl+F5");
  EXPECT_EQ(HotkeyCell(0), "");
  EXPECT_EQ(KeptOnDisk().hotkeys.at(IdOf(1)).keys, kCtrlF5);

  FocusTheClient();
  ASSERT_EQ(GetForegroundWindow(), window_->Host().ClientWindow());
  Press(kCtrlF5);
  ASSERT_TRUE(PumpUntil([&] { return Checked(1); }, 5000));
  EXPECT_EQ(GbkToUtf8(Status()), GbkToUtf8(G("提示：") + text_.功能名称 + G(" ━ 已保持修改（Ctrl+F5）")));
  EXPECT_EQ(client_.WaitForValue("mystery_shop_4", text_.替换1), text_.替换1);
  EXPECT_FALSE(Checked(0));
  EXPECT_EQ(KeptOnDisk().kept, std::set<int32_t>{IdOf(1)});

  // Again: off, and what it wrote goes back.
  Press(kCtrlF5);
  ASSERT_TRUE(PumpUntil([&] { return !Checked(1); }, 5000));
  EXPECT_EQ(GbkToUtf8(Status()), GbkToUtf8(G("提示：") + text_.功能名称 + G(" ━ 已取消保持并还原（Ctrl+F5）")));
  EXPECT_EQ(client_.WaitForValue("mystery_shop_4", "wpqhs1"), "wpqhs1");

  // The next start shows the hotkey and registers it.
  const int32_t textId = IdOf(1);
  Reopen();
  ShowFavourites(2);
  EXPECT_EQ(HotkeyCell(1), "Ctrl+F5");
  FocusTheClient();
  EXPECT_EQ(Page().Registered(), std::vector<KeyCombination>{kCtrlF5});
  Press(kCtrlF5);
  EXPECT_EQ(client_.WaitForValue("mystery_shop_4", text_.替换1), text_.替换1);

  // A removed favourite loses its hotkey.
  SetForegroundWindow(window_->Handle());
  ClickItem(Favourites(), 1);
  {
    MenuChoice remove(0);  // "移出"
    RightClickItem(Favourites(), 1);
    ASSERT_TRUE(PumpUntil([&] { return remove.Chosen(); }, 5000));
  }
  ASSERT_TRUE(PumpUntil([&] { return ListItemCount(Favourites()) == 1; }, 5000));
  EXPECT_EQ(KeptOnDisk().hotkeys.count(textId), 0u);
  EXPECT_TRUE(PumpUntil([&] { return Page().Registered().empty(); }, 5000));
}

TEST_F(FavouriteHotkeysTest, WithAnotherWindowInFrontTheKeysAreThatWindowsAndNothingIsApplied) {
  LoadRows();
  OpenWithFavourites({text_});
  ClickItem(Favourites(), 0);
  ASSERT_TRUE(GiveThroughBox("按钮_设置热键", kCtrlF5));
  FocusTheClient();

  KeyWitness other;
  SetForegroundWindow(other.Handle());
  SetFocus(other.Handle());
  ASSERT_TRUE(PumpUntil([&] { return Page().Registered().empty(); }, 10000)) << "still registered behind another window";
  Press(kCtrlF5);
  ASSERT_TRUE(PumpUntil([&] { return !other.Keys().empty() && other.Keys().back() == VK_F5; }, 10000));
  ASSERT_TRUE(client_.WaitForReportBegunAfterNow());
  EXPECT_EQ(client_.Value("mystery_shop_4"), "wpqhs1");
  EXPECT_FALSE(Checked(0));
}

TEST_F(FavouriteHotkeysTest, ACombinationAnotherProcessHoldsShowsAsTaken) {
  LoadRows();
  OpenWithFavourites({text_});
  // Given while nobody holds it (a held combination never reaches the box), then left to
  // another program while a window of its own is in front.
  ClickItem(Favourites(), 0);
  ASSERT_TRUE(GiveThroughBox("按钮_设置热键", kCtrlShiftF7));
  KeyWitness other;
  SetForegroundWindow(other.Handle());
  ASSERT_TRUE(PumpUntil([&] { return Page().Registered().empty(); }, 10000));
  const std::string event = "QuelmarHotkeyHolder" + std::to_string(GetCurrentProcessId());
  const UniqueHandle held(CreateEventA(nullptr, TRUE, FALSE, (event + ".held").c_str()));
  const UniqueHandle refused(CreateEventA(nullptr, TRUE, FALSE, (event + ".refused").c_str()));
  const UniqueHandle end(CreateEventA(nullptr, TRUE, FALSE, (event + ".end").c_str()));
  DemoClientProcess holder(ProgramBesideThisTest("hotkey_holder"),
                           {std::to_wstring(kCtrlShiftF7.modifiers), std::to_wstring(kCtrlShiftF7.key),
                            ToWide(event)});
  ASSERT_TRUE(holder.Started());
  ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(held.get(), 0) == WAIT_OBJECT_0; }, 10000))
      << "the other program could not take the combination";

  SetForegroundWindow(window_->Handle());
  ASSERT_TRUE(PumpUntil([&] { return Page().Taken(kCtrlShiftF7); }, 10000));
  EXPECT_EQ(GbkToUtf8(HotkeyCell(0)), "Ctrl+Shift+F7 (已被占用)");
  EXPECT_NE(Status().find(G("Ctrl+Shift+F7")), Text::npos) << GbkToUtf8(Status());
  EXPECT_NE(Status().find(G("已被其他程序占用")), Text::npos) << GbkToUtf8(Status());
  EXPECT_TRUE(Page().Registered().empty());

  // Once the other program lets it go, the window in front takes it.
  SetEvent(end.get());
  ASSERT_EQ(WaitForSingleObject(holder.Handle(), 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(PumpUntil([&] { return !Page().Registered().empty(); }, 10000));
  EXPECT_EQ(HotkeyCell(0), "Ctrl+Shift+F7");

  // In the box, Esc leaves the hotkey as it is and Delete removes it.
  ClickItem(Favourites(), 0);
  ASSERT_TRUE(OpenBoxWith("按钮_设置热键"));
  EXPECT_TRUE(Page().Registered().empty()) << "the box's keys must reach the box";
  ASSERT_TRUE(PressInBox({0, VK_ESCAPE}));
  ASSERT_TRUE(PumpUntil([&] { return Page().OpenBox() == nullptr; }, 5000));
  EXPECT_EQ(HotkeyCell(0), "Ctrl+Shift+F7");
  EXPECT_EQ(KeptOnDisk().hotkeys.at(IdOf(0)).keys, kCtrlShiftF7);
  ASSERT_TRUE(OpenBoxWith("按钮_设置热键"));
  ASSERT_TRUE(PressInBox({0, VK_DELETE}));
  ASSERT_TRUE(PumpUntil([&] { return Page().OpenBox() == nullptr; }, 5000));
  EXPECT_EQ(HotkeyCell(0), "");
  EXPECT_TRUE(KeptOnDisk().hotkeys.empty());
  SetForegroundWindow(window_->Handle());
  PumpPastPostedMessages();
  EXPECT_TRUE(PumpUntil([&] { return Page().Registered().empty(); }, 2000));
}

TEST_F(FavouriteHotkeysTest, ApplyAllAndPauseHaveKeysOfTheirOwn) {
  LoadRows();
  OpenWithFavourites({attack_, text_});
  ASSERT_TRUE(GiveThroughBox("按钮_全部修改热键", kCtrlShiftF6));
  EXPECT_EQ(WindowText(Named("按钮_全部修改热键")), "Ctrl+Shift+F6");
  // A key alone other than F1–F11 is refused in the box, which waits for another; the
  // combination 全部修改 has is refused to 暂停保持.
  ASSERT_TRUE(OpenBoxWith("按钮_暂停保持热键"));
  ASSERT_TRUE(PressInBox({0, 'A'}));
  ASSERT_TRUE(PumpUntil([&] { return !BoxReason().empty(); }, 5000));
  EXPECT_EQ(GbkToUtf8(BoxReason()), "A 不能单独使用：请与 Ctrl、Alt 或 Shift 一起按，或用 F1～F11。");
  ASSERT_TRUE(PressInBox(kCtrlShiftF6));
  ASSERT_TRUE(PumpUntil([&] { return BoxReason().find(G("已是")) != Text::npos; }, 5000));
  EXPECT_EQ(GbkToUtf8(BoxReason()), "Ctrl+Shift+F6 已是“全部修改”的热键。");
  ASSERT_NE(Page().OpenBox(), nullptr);
  ASSERT_TRUE(PressInBox(kF8));
  ASSERT_TRUE(PumpUntil([&] { return Page().OpenBox() == nullptr; }, 5000));
  EXPECT_EQ(WindowText(Named("按钮_暂停保持热键")), "F8");
  const KeptSettings onDisk = KeptOnDisk();
  EXPECT_EQ(onDisk.applyAllHotkey, kCtrlShiftF6);
  EXPECT_EQ(onDisk.pauseHotkey, kF8);

  // 全部修改 by its key.
  FocusTheClient();
  Press(kCtrlShiftF6);
  EXPECT_EQ(client_.WaitForValue("mystery_shop_4", text_.替换1), text_.替换1);
  EXPECT_EQ(client_.WaitForValue("attack", kApplied), kApplied);
  EXPECT_FALSE(Checked(0) || Checked(1));

  // 暂停保持: the kept one stays checked, but a refresh gets no pass until it is resumed.
  ClickButton(Named("按钮_刷新"));
  ASSERT_EQ(client_.WaitForValue("mystery_shop_4", "wpqhs1"), "wpqhs1");
  ClickItem(Favourites(), 1);
  SetFocus(Favourites());
  SendMessageW(Favourites(), WM_KEYDOWN, VK_SPACE, 0x00390001);
  SendMessageW(Favourites(), WM_KEYUP, VK_SPACE, 0xC0390001);
  EXPECT_EQ(client_.WaitForValue("mystery_shop_4", text_.替换1), text_.替换1);
  FocusTheClient();
  Press(kF8);
  ASSERT_TRUE(PumpUntil([&] { return window_->Kept().Paused(); }, 5000));
  EXPECT_EQ(GbkToUtf8(Status()), "提示：保持修改已暂停（F8），再按一次恢复。");
  ClickButton(Named("按钮_刷新"));
  ASSERT_EQ(client_.WaitForValue("mystery_shop_4", "wpqhs1"), "wpqhs1");
  // Two whole reports after the refresh, with the kept pass's retries due all along.
  ASSERT_TRUE(client_.WaitForReportBegunAfterNow());
  ASSERT_TRUE(client_.WaitForReportBegunAfterNow());
  EXPECT_EQ(client_.Value("mystery_shop_4"), "wpqhs1");
  EXPECT_TRUE(window_->Kept().Schedule().Due(KeptSchedule::Clock::now())) << "a pass ran, or none was due";
  EXPECT_TRUE(Checked(1));
  FocusTheClient();
  Press(kF8);
  EXPECT_EQ(client_.WaitForValue("mystery_shop_4", text_.替换1), text_.替换1);
  EXPECT_FALSE(window_->Kept().Paused());
  EXPECT_EQ(GbkToUtf8(Status()).find("提示：保持修改已恢复（F8）"), 0u) << GbkToUtf8(Status());

  // Both program hotkeys come back with the next window.
  Reopen();
  ShowFavourites(2);
  EXPECT_EQ(WindowText(Named("按钮_全部修改热键")), "Ctrl+Shift+F6");
  EXPECT_EQ(WindowText(Named("按钮_暂停保持热键")), "F8");
}

}  // namespace

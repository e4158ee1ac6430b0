// The favourites page of the main window (page 1 of 选择夹_功能): 列表_收藏功能列表 with
// its check boxes and hotkey column, the keep interval, 全部修改, and the hotkeys. It owns
// the favourites store and the kept favourites; the main window places it, hands it its
// timers and WM_HOTKEY, and tells it when the client reloads.
//
// How the hotkeys reach the player in the game: they are registered (RegisterHotKey) only
// while the main window, or the client's window inside it, is in front, and released as
// soon as another program is, so that every key reaches other programs as usual. A short
// timer compares the foreground window's root owner with the main window: neither
// WM_ACTIVATEAPP nor WM_ACTIVATE comes when the focus moves into the client's window,
// which belongs to another process (under Wine it is a popup the main window owns), and
// EVENT_SYSTEM_FOREGROUND win events are not raised by Wine, while a timer and
// GetForegroundWindow behave alike under Wine and Windows.
#pragma once
#include <windows.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "app/hotkeys.h"
#include "app/kept_favourites.h"
#include "engine/feature_application.h"
#include "feature_list/favourites_store.h"
#include "support/file_path.h"
#include "support/wingui/controls_win32.h"

class HotkeyBox;

struct FavouritesPageArgs {
  HWND window = nullptr;  // the main window: owner of the boxes, target of timers and hotkeys
  HWND page = nullptr;    // page 1 of 选择夹_功能
  int dpi = 96;
  // The main window's arguments for a control (its names, design and tab order).
  std::function<ControlArgs(HWND parent, DesignRect rect, const char* name, const char* text)> args;
  FilePath favouritesPath;
  // Runs a task on the GUI thread later (the main window's task window).
  std::function<void(const char* name, std::function<void()> task)> post;
};

class FavouritesPage {
 public:
  // Timer ids the main window hands on to OnTimer.
  static constexpr UINT_PTR kKeptTimerId = 0x4B50;
  static constexpr UINT_PTR kForegroundTimerId = 0x4B46;
  static constexpr UINT kKeptTimerMs = 250;
  static constexpr UINT kForegroundTimerMs = 150;
  // How long a hotkey's status stays before the ready text comes back.
  static constexpr int kStatusShownMs = 5000;
  // While in front, a combination another program holds is tried again this often.
  static constexpr std::chrono::seconds kRetryTakenEvery{2};

  // Makes the page's controls, in the window's tab order at this point.
  explicit FavouritesPage(FavouritesPageArgs args);
  // Makes the favourites store and the kept favourites over the main window's modifier.
  void Attach(MainModifier& modifier, TargetSource target);
  ~FavouritesPage();
  FavouritesPage(const FavouritesPage&) = delete;
  FavouritesPage& operator=(const FavouritesPage&) = delete;

  // Starts loading the favourites and the timers (the creation sequence's step).
  void StartLoad();
  // The page became the shown one, or another did.
  void Shown(bool shown);
  HWND List() const { return list_->Handle(); }
  void AddFavourite(const FeatureRow& row) { store_->AddFavourite(row); }
  // 刷新, 清理白屏, 崩溃修复.
  void ClientReloaded();
  // WM_TIMER and WM_HOTKEY of the main window; false for one that is not the page's.
  bool OnTimer(UINT_PTR id);
  bool OnHotkey(int id);

  FavouritesStore& Store() { return *store_; }
  const KeptFavourites& Kept() const { return *kept_; }
  // The hotkey box while it is open, or null.
  const HotkeyBox* OpenBox() const { return box_.get(); }
  // The combinations registered now (the page's window is in front), and those another
  // program held at the last try.
  std::vector<KeyCombination> Registered() const;
  bool Taken(KeyCombination keys) const;

 private:
  struct Registration {
    HotkeyHolder holder;
    KeyCombination keys;
  };

  void WireEvents();
  void ApplyFavourite(int position, std::vector<FeatureRow> rows);
  void ApplyAll();
  void ShowKeptChecks();
  void ShowHotkeys();
  void OpenHotkeyBox(const HotkeyHolder& holder);
  Text NameOf(const HotkeyHolder& holder) const;
  // Registers every hotkey while the main window is in front, releases them otherwise.
  void UpdateRegistrations();
  // `onlyTaken`: tries again only the combinations another program held.
  void RegisterAll(bool onlyTaken = false);
  void ReleaseAll();
  void OnFavouriteHotkey(int32_t id, KeyCombination keys);
  void ShowStatus(const Text& text);

  FavouritesPageArgs a_;
  MainModifier* modifier_ = nullptr;
  std::unique_ptr<ReportList> list_;      // 列表_收藏功能列表
  std::unique_ptr<Button> hotkeyButton_;  // 按钮_设置热键
  std::unique_ptr<Label> applyAllKeyLabel_, pauseKeyLabel_;
  std::unique_ptr<Button> applyAllKeyButton_, pauseKeyButton_;  // 按钮_全部修改热键, 按钮_暂停保持热键
  std::unique_ptr<Label> intervalLabel_;  // 标签_保持间隔
  std::unique_ptr<ComboBox> intervals_;   // 组合框_保持间隔
  std::unique_ptr<Button> applyAllButton_;  // 按钮_全部修改, on the window, shown with the page
  std::unique_ptr<FavouritesStore> store_;
  std::unique_ptr<KeptFavourites> kept_;
  bool keptLoaded_ = false;
  std::unique_ptr<HotkeyBox> box_;
  bool registeredNow_ = false;  // the window was in front at the last look
  std::map<int, Registration> registered_;  // by hotkey id
  std::set<std::pair<int, int>> taken_;     // modifiers, key: another program holds them
  int nextHotkeyId_ = 1;
  std::chrono::steady_clock::time_point lastTry_;
};

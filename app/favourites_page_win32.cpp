/*
 * Builds and runs the favourites page: a checkable list of favourites with a hotkey column, hotkey
 * buttons, a keep-interval choice and a window-level 全部修改 button. The constructor makes only the
 * controls. Attach then creates the FavouritesStore, which fills the list, and the KeptFavourites,
 * which hold the kept checks, the interval and the hotkey assignments; both report back through
 * hook lambdas that redraw the checks and hotkeys. StartLoad starts loading and two timers: the
 * kept timer drives Tick, and the foreground timer registers or releases the hotkeys. WM_HOTKEY
 * ids map through registered_ back to a favourite, 全部修改 or pause.
 */
#include "app/favourites_page_win32.h"

#include <algorithm>
#include <iterator>

#include "app/hotkey_box_win32.h"
#include "engine/delay.h"
#include "engine/message_pump.h"
#include "feature_list/kept_file.h"
#include "feature_list/subclassed_list_win32.h"
#include "support/win32_text.h"

namespace {

// Converts a UTF-8 literal to the GBK text that the controls and favourite names use.
Text G(const char* utf8) { return Utf8ToGbk(utf8); }

KeptSchedule::TimePoint Now() { return KeptSchedule::Clock::now(); }

// The main window is in front: itself, or a window it owns (the client's window under
// Wine, a box of ours), or one inside either (the client's window on Windows).
bool InFront(HWND window) {
  const HWND foreground = GetForegroundWindow();
  // GA_ROOTOWNER climbs through both parents and owners, so a child of an owned window still leads
  // back to the main window. With no foreground window, the result is false.
  return foreground && GetAncestor(foreground, GA_ROOTOWNER) == window;
}

// The hotkey ids a program may use: 0x0000 to 0xBFFF.
constexpr int kLastHotkeyId = 0xBFFF;

}  // namespace

FavouritesPage::FavouritesPage(FavouritesPageArgs args) : a_(std::move(args)) {
  const HWND page = a_.page;
  auto listArgs = ReportList::Args();
  // The list's design width is 200: 100 for the feature column and 80 for the hotkey column.
  static_cast<ControlArgs&>(listArgs) = a_.args(page, {0, 4, 200, 282}, "列表_收藏功能列表", "");
  listArgs.columns = {{G("功能 ━ 双击修改/右键移出"), 100}, {G("热键"), 80}};
  // A checked favourite is kept on (applied again after a reload and every interval).
  listArgs.checkBoxes = true;
  list_ = std::make_unique<ReportList>(listArgs);
  // Makes a Button from the main window's control arguments; the parent may be the page or the
  // window itself.
  auto button = [this](HWND parent, DesignRect rect, const char* name, const char* text) {
    auto b = Button::Args();
    static_cast<ControlArgs&>(b) = a_.args(parent, rect, name, text);
    return std::make_unique<Button>(b);
  };
  hotkeyButton_ = button(page, {0, 290, 200, 22}, "按钮_设置热键", "设置热键");
  applyAllKeyLabel_ = std::make_unique<Label>(a_.args(page, {4, 318, 70, 20}, "标签_全部修改热键", "全部修改："));
  applyAllKeyButton_ = button(page, {74, 314, 122, 22}, "按钮_全部修改热键", "无");
  pauseKeyLabel_ = std::make_unique<Label>(a_.args(page, {4, 342, 70, 20}, "标签_暂停保持热键", "暂停保持："));
  pauseKeyButton_ = button(page, {74, 338, 122, 22}, "按钮_暂停保持热键", "无");
  intervalLabel_ = std::make_unique<Label>(a_.args(page, {4, 366, 70, 20}, "标签_保持间隔", "保持间隔："));
  intervals_ = std::make_unique<ComboBox>(a_.args(page, {74, 362, 122, 22}, "组合框_保持间隔", ""));
  // There is one item per interval in kKeepIntervals order, so a selected index is also an index
  // into that array; an interval of 0 shows as 关闭.
  for (const int seconds : kKeepIntervals) {
    intervals_->Add(seconds == 0 ? G("关闭") : std::to_string(seconds) + G(" 秒"));
  }
  // Under the list on the favourites page the status label lies on the page, so the button
  // belongs to the window, above the label's fifth line (the status texts use four), and is
  // shown with that page only (page 1 coordinates 0, 455).
  applyAllButton_ = button(a_.window, {60, 455, 200, 24}, "按钮_全部修改", "全部修改");
  // The button is raised to the top of the z-order so it is drawn over the status label beneath
  // it.
  SetWindowPos(applyAllButton_->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // It stays hidden until Shown(true) reports that the favourites page is the current one.
  applyAllButton_->SetVisible(false);
}

void FavouritesPage::Attach(MainModifier& modifier, TargetSource target) {
  // Every apply and status call goes through this pointer, so Attach must run before any of them.
  modifier_ = &modifier;
  FavouritesHooks hooks;
  hooks.messageBox = [this](const Text& message, const Text& title) {
    MessageBoxW(a_.window, ToWide(message).c_str(), ToWide(title).c_str(), MB_OK);
  };
  // A status text reverts to the ready text after revertAfterMs.
  hooks.showStatus = [&modifier](const Text& text, int revertAfterMs) {
    modifier.ShowStatus(revertAfterMs, text, ReadyText());
  };
  // While waiting on a lock, pending messages are handled and a short delay passes, so the window
  // keeps responding.
  hooks.whileLockWait = [] {
    ProcessPendingMessages();
    DelayWithMessages(5);
  };
  hooks.popupRemoveMenu = [this] {
    if (PopupMenuAtCursor(a_.window, {G("移出")}) == 0) store_->RemoveFavourite();
  };
  hooks.listRefilled = [this] {
    // The load made the items anew: the kept file is read once the favourites are known.
    if (!kept_) return;
    // keptLoaded_ lets the kept file load only on the first refill; later refills only redraw the
    // checks and hotkeys.
    if (!keptLoaded_) {
      keptLoaded_ = true;
      kept_->Load(Now());
    }
    ShowKeptChecks();
    ShowHotkeys();
  };
  hooks.removed = [this](int32_t id) {
    // The kept favourites learn of the removal by id before the checks and hotkeys are redrawn.
    if (kept_) kept_->OnRemoved(id, Now());
    ShowKeptChecks();
    ShowHotkeys();
  };
  // Tasks from the store run later on the GUI thread through the main window's post, under this
  // name.
  auto post = [this](std::function<void()> task) { a_.post("favourites loaded", std::move(task)); };
  store_ = std::make_unique<FavouritesStore>(a_.favouritesPath, *list_, post, hooks);

  KeptFavourites::Hooks keptHooks;
  keptHooks.tell = [this](const Text& message) {
    MessageBoxW(a_.window, ToWide(message).c_str(), ToWide(InformationTitle()).c_str(), MB_OK);
  };
  keptHooks.showChecks = [this] { ShowKeptChecks(); };
  keptHooks.hotkeysChanged = [this] {
    // Changed hotkeys are re-registered at once only while registered. Otherwise the next
    // foreground check registers the new set.
    if (registeredNow_) {
      ReleaseAll();
      RegisterAll();
    }
    ShowHotkeys();
  };
  // Made after the store, which it is given; the destructor resets the two in reverse order.
  kept_ = std::make_unique<KeptFavourites>(a_.favouritesPath, modifier, *store_, std::move(target), keptHooks);
  WireEvents();
}

FavouritesPage::~FavouritesPage() {
  // The hotkey box goes first, while the page state it calls back into still exists.
  box_.reset();
  // KillTimer needs a live window; a destroyed window's timers go with it.
  if (IsWindow(a_.window)) {
    KillTimer(a_.window, kKeptTimerId);
    KillTimer(a_.window, kForegroundTimerId);
  }
  ReleaseAll();
  kept_.reset();
  store_.reset();
}

void FavouritesPage::WireEvents() {
  list_->onCurrentItemChanged = [this] { store_->OnCurrentItemChanged(); };
  list_->onClick = [this] { store_->OnItemClicked(); };
  list_->onRightClick = [this] { store_->OnItemRightClicked(); };
  // A double-click applies the selected favourite; ApplyFavourite drops it while another
  // application is busy.
  list_->onDoubleClick = [this] {
    store_->ApplySelected([this](int position, std::vector<FeatureRow> rows) { ApplyFavourite(position, std::move(rows)); });
  };
  list_->onCheckChanged = [this](int index, bool checked) { kept_->OnCheckChanged(index, checked, Now()); };
  applyAllButton_->onClick = [this] { ApplyAll(); };
  intervals_->onSelectionChanged = [this] {
    const int chosen = intervals_->SelectedIndex();
    // Ignores no selection and any index past kKeepIntervals.
    if (chosen >= 0 && chosen < static_cast<int>(std::size(kKeepIntervals))) {
      kept_->OnIntervalChosen(kKeepIntervals[chosen], Now());
    }
  };
  hotkeyButton_->onClick = [this] {
    const int selected = list_->SelectedIndex();
    const std::vector<int32_t>& ids = store_->FavouriteIds();
    // A hotkey needs a selected row that has a favourite id; otherwise a status asks the user to
    // select one first.
    if (selected < 0 || selected >= static_cast<int>(ids.size())) {
      ShowStatus(G("提示：请先在列表中选中一个收藏，再设置它的热键。"));
      return;
    }
    OpenHotkeyBox({HotkeyHolder::Favourite, ids[static_cast<size_t>(selected)]});
  };
  applyAllKeyButton_->onClick = [this] { OpenHotkeyBox({HotkeyHolder::ApplyAll}); };
  pauseKeyButton_->onClick = [this] { OpenHotkeyBox({HotkeyHolder::Pause}); };
}

// Needs Attach first, since store_ is used. Both timers target the main window, which passes them
// on to OnTimer.
void FavouritesPage::StartLoad() {
  store_->StartLoad();
  SetTimer(a_.window, kKeptTimerId, kKeptTimerMs, nullptr);
  SetTimer(a_.window, kForegroundTimerId, kForegroundTimerMs, nullptr);
  InstallSubclassedListProc(list_->Handle());
}

void FavouritesPage::Shown(bool shown) { applyAllButton_->SetVisible(shown); }

void FavouritesPage::ClientReloaded() { kept_->ClientReloaded(Now()); }

// Returns false for any id that is not one of the page's two timers, leaving it to the main
// window.
bool FavouritesPage::OnTimer(UINT_PTR id) {
  if (id == kKeptTimerId) {
    kept_->Tick(Now());
    return true;
  }
  if (id == kForegroundTimerId) {
    UpdateRegistrations();
    return true;
  }
  return false;
}

void FavouritesPage::ApplyFavourite(int position, std::vector<FeatureRow> rows) {
  MainModifier& modifier = *modifier_;
  // Only one application runs at a time: a busy modifier drops the request, and otherwise the
  // modifier is marked busy before applying.
  if (modifier.ApplyBusy()) return;
  modifier.SetApplyBusy(true);
  modifier.ApplyFeature(position, rows);
}

void FavouritesPage::ApplyAll() {
  // The store hands over the favourites' rows, and the same busy rule as for a single favourite
  // applies.
  store_->ApplyAll([this](std::vector<FeatureRow> rows) {
    MainModifier& modifier = *modifier_;
    if (modifier.ApplyBusy()) return;
    modifier.SetApplyBusy(true);
    modifier.ApplyAllFeatures(rows);
  });
}

void FavouritesPage::ShowKeptChecks() {
  const size_t count = store_->FavouriteIds().size();
  // Stops at whichever is smaller: the favourite count or the list's item count.
  for (size_t i = 0; i < count && static_cast<int>(i) < list_->ItemCount(); ++i) {
    list_->SetChecked(static_cast<int>(i), kept_->KeptAt(i));
  }
  // Selects the item whose value equals the current interval; an interval not in kKeepIntervals
  // leaves the selection as it is.
  const auto* at = std::find(std::begin(kKeepIntervals), std::end(kKeepIntervals), kept_->Interval());
  if (at != std::end(kKeepIntervals)) intervals_->Select(static_cast<int>(at - std::begin(kKeepIntervals)));
}

// Combinations are compared by modifiers and key only, the pair that taken_ holds.
bool FavouritesPage::Taken(KeyCombination keys) const { return taken_.count({keys.modifiers, keys.key}) != 0; }

void FavouritesPage::ShowHotkeys() {
  const size_t count = store_->FavouriteIds().size();
  for (size_t i = 0; i < count && static_cast<int>(i) < list_->ItemCount(); ++i) {
    const KeyCombination keys = kept_->HotkeyAt(i);
    // Column 1 is the hotkey column; HotkeyCellText is told whether another program holds the
    // keys.
    list_->SetCell(static_cast<int>(i), 1, HotkeyCellText(keys, Taken(keys)));
  }
  const KeptSettings& settings = kept_->Settings();
  // An empty combination shows 无, matching the buttons' initial caption.
  const auto caption = [this](KeyCombination keys) { return keys.Empty() ? G("无") : HotkeyCellText(keys, Taken(keys)); };
  applyAllKeyButton_->SetText(caption(settings.applyAllHotkey));
  pauseKeyButton_->SetText(caption(settings.pauseHotkey));
}

Text FavouritesPage::NameOf(const HotkeyHolder& holder) const {
  if (holder.kind == HotkeyHolder::ApplyAll) return G("全部修改");
  if (holder.kind == HotkeyHolder::Pause) return G("暂停保持");
  const std::vector<int32_t>& ids = store_->FavouriteIds();
  const auto at = std::find(ids.begin(), ids.end(), holder.id);
  // An id no longer among the favourites, or one past the rows, gets the generic name 收藏.
  if (at == ids.end() || static_cast<size_t>(at - ids.begin()) >= store_->FavouriteRows().size()) return G("收藏");
  return store_->FavouriteRows()[static_cast<size_t>(at - ids.begin())].功能名称;
}

void FavouritesPage::OpenHotkeyBox(const HotkeyHolder& holder) {
  // Only one hotkey box is open at a time; a request while one is open is ignored.
  if (box_) return;
  KeyCombination current;
  if (holder.kind == HotkeyHolder::ApplyAll) current = kept_->Settings().applyAllHotkey;
  if (holder.kind == HotkeyHolder::Pause) current = kept_->Settings().pauseHotkey;
  // Any assignment of this holder overrides the value taken from the settings. A favourite without
  // one starts from an empty combination.
  for (const HotkeyAssignment& a : kept_->HotkeyAssignments()) {
    if (a.holder == holder) current = a.keys;
  }
  // The keys pressed in the box must reach it, not a hotkey of ours.
  ReleaseAll();
  // The box asks RefusalReason whether the keys clash with another assignment, naming that
  // assignment's holder through NameOf.
  const auto check = [this, holder](KeyCombination keys) {
    return RefusalReason(kept_->HotkeyAssignments(), keys, holder, [this](const HotkeyHolder& h) { return NameOf(h); });
  };
  const auto done = [this, holder](HotkeyBox::Outcome outcome, KeyCombination keys) {
    const Text name = NameOf(holder);
    if (outcome == HotkeyBox::Outcome::Set) {
      // Setting and clearing both go through SetHotkey, with clearing using an empty combination;
      // any other outcome changes nothing.
      kept_->SetHotkey(holder, keys, Now());
      ShowStatus(G("提示：") + name + G(" ━ 热键为 ") + CombinationText(keys));
    } else if (outcome == HotkeyBox::Outcome::Removed) {
      kept_->SetHotkey(holder, {}, Now());
      ShowStatus(G("提示：") + name + G(" ━ 热键已清除"));
    }
    // The box is inside its own event here: it goes once that has returned.
    a_.post("hotkey box closed", [this] { box_.reset(); });
  };
  box_ = std::make_unique<HotkeyBox>(a_.window, a_.dpi, NameOf(holder), current, check, done);
}

void FavouritesPage::UpdateRegistrations() {
  // An open hotkey box counts as not being in front, so the hotkeys stay released until box_ is
  // reset and a later tick registers them again.
  const bool front = !box_ && InFront(a_.window);
  // Only a change in foreground state registers or releases everything; the retry below runs only
  // when nothing changed.
  if (front != registeredNow_) {
    if (front) {
      RegisterAll();
    } else {
      ReleaseAll();
    }
    return;
  }
  // A combination another program held may have been let go since.
  if (front && !taken_.empty() && std::chrono::steady_clock::now() - lastTry_ >= kRetryTakenEvery) RegisterAll(true);
}

void FavouritesPage::RegisterAll(bool onlyTaken) {
  // The page is marked registered even without kept_, so the foreground check does not call again
  // on every tick.
  registeredNow_ = true;
  lastTry_ = std::chrono::steady_clock::now();
  if (!kept_) return;
  std::set<std::pair<int, int>> takenNow;
  Text newlyTaken;
  for (const HotkeyAssignment& a : kept_->HotkeyAssignments()) {
    // A retry skips combinations that are registered already, so none is registered twice.
    if (onlyTaken && !Taken(a.keys)) continue;
    const int id = nextHotkeyId_;
    // Ids cycle from 1 to kLastHotkeyId: at 0xBFFF, 0xBFFF % 0xBFFF + 1 gives 1, and 5 gives 6.
    nextHotkeyId_ = nextHotkeyId_ % kLastHotkeyId + 1;
    const UINT modifiers = static_cast<UINT>(a.keys.modifiers);
    const UINT key = static_cast<UINT>(a.keys.key);
    // Held down, a key repeats: the hotkey must come once a press.
    bool ok = RegisterHotKey(a_.window, id, modifiers | MOD_NOREPEAT, key) != FALSE;
    // A refusal because the combination is already held elsewhere is final; any other failure is
    // tried again without MOD_NOREPEAT.
    if (!ok && GetLastError() != ERROR_HOTKEY_ALREADY_REGISTERED) {
      ok = RegisterHotKey(a_.window, id, modifiers, key) != FALSE;  // a system without MOD_NOREPEAT
    }
    if (ok) {
      registered_[id] = {a.holder, a.keys};
      continue;
    }
    // A failed combination joins the taken set, but the status names only those that were not
    // taken at the last try.
    takenNow.insert({a.keys.modifiers, a.keys.key});
    if (!Taken(a.keys)) {
      newlyTaken += (newlyTaken.empty() ? Text() : G("、")) + CombinationText(a.keys) + G("（") + NameOf(a.holder) + G("）");
    }
  }
  // On a retry, takenNow holds only the combinations still failing, so any registered this time
  // drop out of taken_.
  const bool changed = takenNow != taken_;
  taken_ = std::move(takenNow);
  if (changed) ShowHotkeys();
  if (!newlyTaken.empty()) ShowStatus(G("提示：热键 ") + newlyTaken + G(" 已被其他程序占用，请换一个。"));
}

void FavouritesPage::ReleaseAll() {
  // registeredNow_ ends up false, so the next foreground tick registers everything again if the
  // window is in front.
  for (const auto& [id, registration] : registered_) UnregisterHotKey(a_.window, id);
  registered_.clear();
  registeredNow_ = false;
}

std::vector<KeyCombination> FavouritesPage::Registered() const {
  std::vector<KeyCombination> keys;
  for (const auto& [id, registration] : registered_) keys.push_back(registration.keys);
  return keys;
}

bool FavouritesPage::OnHotkey(int id) {
  const auto found = registered_.find(id);
  if (found == registered_.end()) return false;
  // Copied out, so the handling below does not depend on the map entry staying in place.
  const Registration registration = found->second;
  const Text keys = CombinationText(registration.keys);
  switch (registration.holder.kind) {
    case HotkeyHolder::Favourite:
      OnFavouriteHotkey(registration.holder.id, registration.keys);
      break;
    case HotkeyHolder::ApplyAll:
      ApplyAll();
      break;
    case HotkeyHolder::Pause:
      // Pause flips the kept favourites' paused state, then reports the new state with the keys
      // that flipped it.
      kept_->SetPaused(!kept_->Paused(), Now());
      ShowStatus(kept_->Paused() ? G("提示：保持修改已暂停（") + keys + G("），再按一次恢复。")
                                 : G("提示：保持修改已恢复（") + keys + G("）。"));
      break;
  }
  return true;
}

void FavouritesPage::OnFavouriteHotkey(int32_t id, KeyCombination keys) {
  const std::vector<int32_t>& ids = store_->FavouriteIds();
  const auto at = std::find(ids.begin(), ids.end(), id);
  // A hotkey whose favourite has been removed meanwhile does nothing.
  if (at == ids.end()) return;
  const int index = static_cast<int>(at - ids.begin());
  const Text name = NameOf({HotkeyHolder::Favourite, id});
  // The same call as the check box, which then shows what is kept.
  kept_->Toggle(index, Now());
  // The checks are redrawn at once because the hotkey, unlike a click, did not change the check
  // box itself.
  ShowKeptChecks();
  const bool on = kept_->KeptAt(static_cast<size_t>(index));
  ShowStatus(G("提示：") + name + (on ? G(" ━ 已保持修改（") : G(" ━ 已取消保持并还原（")) + CombinationText(keys) +
             G("）"));
}

void FavouritesPage::ShowStatus(const Text& text) { modifier_->ShowStatus(kStatusShownMs, text, ReadyText()); }

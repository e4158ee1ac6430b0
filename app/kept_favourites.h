// The favourites kept on: which they are (the kept file), when they are applied again (the
// schedule) and the passes and releases themselves, for the favourites page. The window
// hands it the check box and interval events, tells it when the client reloads, and calls
// Tick on a short timer; everything runs on the GUI thread, and a pass or a release waits
// while another application is running (ApplyBusy), as a double-click would be turned away.
//
// How it shares the kept file with another copy of the program on the same favourites
// file: the file is read again every second and before each pass, so a favourite the
// other copy turned on is applied here too and one it turned off is released here (what
// this copy wrote goes back) as if its box had been unchecked here. The file's lock is
// only tried, never waited for: a check box or interval changed while the other copy
// holds it takes effect here at once and is written on a later tick, and a file that
// could not be read yet is read on a later tick (the status says so meanwhile).
//
// A kept id counts only while the favourites file's record under that id is the one it
// was kept for (kept_file.h): a favourites file replaced by another applies none of the
// old file's favourites. Entries that name no favourite of the file are dropped from the
// kept file when the page opens, but only when the favourites file was read whole.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "app/hotkeys.h"
#include "app/kept_schedule.h"
#include "engine/feature_application.h"
#include "feature_list/favourites_store.h"
#include "feature_list/kept_file.h"

class KeptFavourites {
 public:
  using TimePoint = KeptSchedule::TimePoint;
  struct Hooks {
    std::function<void(const Text& message)> tell;  // a message box titled "信息："
    std::function<void()> showChecks;               // the check boxes are to show KeptAt again
    std::function<void()> hotkeysChanged;           // the hotkeys are to be shown and registered again
  };
  // How often the kept file is read again for another copy's changes.
  static constexpr std::chrono::seconds kRereadEvery{1};
  // How long a status about the kept file stays before the ready text comes back.
  static constexpr int kStatusShownMs = 5000;

  KeptFavourites(FilePath favouritesPath, MainModifier& modifier, FavouritesStore& store, TargetSource target,
                 Hooks hooks);

  // After the favourites have loaded: reads the kept file and drops the entries that name
  // no favourite of the favourites file. The kept ones get a pass at once, retried while
  // the client may still be loading its game (as after a reload).
  void Load(TimePoint now);
  // The kept file has been read since Load.
  bool Read() const { return read_; }
  // Favourite `position` (list position) is kept on.
  bool KeptAt(size_t position) const;
  bool IsKept(int32_t id) const;
  int Interval() const { return settings_.intervalSeconds; }
  // The kept file as last read, with this copy's changes not written yet.
  const KeptSettings& Settings() const { return settings_; }

  // The check box of favourite `index` (list position) was toggled. Turned on: a pass at
  // once; turned off: what it wrote is restored.
  void OnCheckChanged(int index, bool checked, TimePoint now);
  void OnIntervalChosen(int seconds, TimePoint now);
  // A hotkey: the check box of favourite `index` toggled, through the same call.
  void Toggle(int index, TimePoint now) { OnCheckChanged(index, !KeptAt(static_cast<size_t>(index)), now); }
  // The hotkey of favourite `position`; empty when it has none.
  KeyCombination HotkeyAt(size_t position) const;
  // Every holder's combination (app/hotkeys.h).
  std::vector<HotkeyAssignment> HotkeyAssignments() const;
  // Gives a favourite or a program hotkey `keys` (empty: none) and saves it with the kept
  // state; the caller has checked the rules.
  void SetHotkey(const HotkeyHolder& holder, KeyCombination keys, TimePoint now);
  // 暂停保持: no pass runs while paused (nothing is unchecked); resuming runs one at once.
  void SetPaused(bool paused, TimePoint now);
  bool Paused() const { return paused_; }
  // A favourite went from the favourites file: it is kept no longer (nothing is restored).
  void OnRemoved(int32_t id, TimePoint now);
  // 刷新, 清理白屏, 崩溃修复: the client's memory is built anew.
  void ClientReloaded(TimePoint now) { schedule_.ClientReloaded(now); }
  // Reads the kept file when that is due and runs what is due, unless another
  // application is running.
  void Tick(TimePoint now);

  const KeptSchedule& Schedule() const { return schedule_; }

 private:
  using Change = std::function<void(KeptSettings&)>;
  struct Release {
    int32_t id = 0;
    Text name;
    // Turned off by another copy: nothing to say where this copy wrote nothing.
    bool quietWhenNothingWritten = false;
  };

  // Changes settings_ at once and queues the change for the file.
  void Queue(const Change& change);
  // Writes the queued changes, or else reads the file, trying its lock once.
  void Sync(TimePoint now);
  // Says in the status, once until the file is had again, that the kept file `what`.
  void ShowProblemOnce(const Text& what);
  // Takes `fresh` as read from the file: a favourite turned on elsewhere gets a pass, one
  // turned off elsewhere is released, a new interval takes effect.
  void Adopt(const KeptSettings& fresh, TimePoint now);
  // The first read: entries of other favourites files dropped, marks added to old entries.
  void TidyAfterFirstRead();
  std::vector<int32_t> KeptHere() const;  // the ids KeptAt, in list order
  Text NameOf(int32_t id) const;

  FilePath favouritesPath_;
  MainModifier& modifier_;
  FavouritesStore& store_;
  TargetSource target_;
  Hooks hooks_;
  KeptSettings settings_;
  std::vector<Change> pending_;  // changed here, not in the file yet (its lock was held)
  bool loaded_ = false;          // Load has run: the favourites are known
  bool read_ = false;            // the kept file has been read since
  bool syncing_ = false;
  bool problemShown_ = false;    // the status said the file could not be had; until it is
  bool paused_ = false;
  std::optional<TimePoint> lastSync_;
  KeptSchedule schedule_;
  std::optional<ProcessIdentity> lastTarget_;
  std::vector<Release> releases_;  // turned off while something was applied
  std::vector<int32_t> forgotten_;
};

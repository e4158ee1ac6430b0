// The favourites kept on: which they are (the kept file), when they are applied again (the
// schedule) and the passes and releases themselves, for the favourites page. The window
// hands it the check box and interval events, tells it when the client reloads, and calls
// Tick on a short timer; everything runs on the GUI thread, and a pass or a release waits
// while another application is running (ApplyBusy), as a double-click would be turned away.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "app/kept_schedule.h"
#include "engine/feature_application.h"
#include "feature_list/favourites_store.h"
#include "feature_list/kept_file.h"

class KeptFavourites {
 public:
  using TimePoint = KeptSchedule::TimePoint;
  struct Hooks {
    std::function<void(const Text& message)> tell;  // a message box titled "信息："
    std::function<void()> showChecks;               // the check boxes are to show IsKept again
  };
  KeptFavourites(FilePath favouritesPath, MainModifier& modifier, FavouritesStore& store, TargetSource target,
                 Hooks hooks);

  // After the favourites have loaded: reads the kept file and drops the favourites that are
  // no longer in the favourites file. The kept ones get a pass at once, retried while the
  // client may still be loading its game (as after a reload).
  void Load(TimePoint now);
  bool IsKept(int32_t id) const { return settings_.kept.count(id) != 0; }
  int Interval() const { return settings_.intervalSeconds; }
  const KeptSettings& Settings() const { return settings_; }

  // The check box of favourite `index` (list position) was toggled. Turned on: a pass at
  // once; turned off: what it wrote is restored.
  void OnCheckChanged(int index, bool checked, TimePoint now);
  void OnIntervalChosen(int seconds, TimePoint now);
  // A favourite went from the favourites file: it is kept no longer (nothing is restored).
  void OnRemoved(int32_t id);
  // 刷新, 清理白屏, 崩溃修复: the client's memory is built anew.
  void ClientReloaded(TimePoint now) { schedule_.ClientReloaded(now); }
  // Runs what is due, unless another application is running.
  void Tick(TimePoint now);

  const KeptSchedule& Schedule() const { return schedule_; }

 private:
  bool Change(const std::function<void(KeptSettings&)>& change);
  Text NameOf(int32_t id) const;

  FilePath favouritesPath_;
  MainModifier& modifier_;
  FavouritesStore& store_;
  TargetSource target_;
  Hooks hooks_;
  KeptSettings settings_;
  KeptSchedule schedule_;
  std::optional<ProcessIdentity> lastTarget_;
  std::vector<std::pair<int32_t, Text>> releases_;  // turned off while something was applied
  std::vector<int32_t> forgotten_;
};

#include "app/kept_favourites.h"

#include <algorithm>
#include <map>

#include "support/flag_scope.h"

namespace {

Text G(const char* utf8) { return Utf8ToGbk(utf8); }

// The window thread never waits for the kept file's lock: it tries it once, and the next
// tick tries again.
constexpr std::chrono::milliseconds kNoWait{0};

}  // namespace

KeptFavourites::KeptFavourites(FilePath favouritesPath, MainModifier& modifier, FavouritesStore& store,
                               TargetSource target, Hooks hooks)
    : favouritesPath_(std::move(favouritesPath)),
      modifier_(modifier),
      store_(store),
      target_(std::move(target)),
      hooks_(std::move(hooks)) {}

bool KeptFavourites::KeptAt(size_t position) const {
  const std::vector<int32_t>& ids = store_.FavouriteIds();
  const std::vector<FeatureRow>& records = store_.FavouriteRecords();
  return position < ids.size() && position < records.size() && settings_.Keeps(ids[position], records[position]);
}

bool KeptFavourites::IsKept(int32_t id) const {
  const std::vector<int32_t>& ids = store_.FavouriteIds();
  const auto it = std::find(ids.begin(), ids.end(), id);
  return it != ids.end() && KeptAt(static_cast<size_t>(it - ids.begin()));
}

std::vector<int32_t> KeptFavourites::KeptHere() const {
  std::vector<int32_t> kept;
  const std::vector<int32_t>& ids = store_.FavouriteIds();
  for (size_t i = 0; i < ids.size(); ++i) {
    if (KeptAt(i)) kept.push_back(ids[i]);
  }
  return kept;
}

Text KeptFavourites::NameOf(int32_t id) const {
  const std::vector<int32_t>& ids = store_.FavouriteIds();
  const auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return G("收藏");
  return store_.FavouriteRows()[static_cast<size_t>(it - ids.begin())].功能名称;
}

void KeptFavourites::Queue(const Change& change) {
  change(settings_);
  pending_.push_back(change);
}

void KeptFavourites::ShowProblemOnce(const Text& what) {
  if (problemShown_) return;
  problemShown_ = true;
  modifier_.ShowStatus(kStatusShownMs, G("提示：保持修改的设置 ") + KeptFilePath(favouritesPath_).Gbk() + what,
                       ReadyText());
}

void KeptFavourites::Sync(TimePoint now) {
  // A message box below runs a message loop, whose timer ticks come here again.
  if (syncing_) return;
  const FlagScope syncing(syncing_);
  lastSync_ = now;
  const bool writing = !pending_.empty();
  KeptSettings fresh;
  const FileAccess result =
      writing ? ChangeKeptSettings(
                    favouritesPath_,
                    [this](KeptSettings& s) {
                      for (const Change& change : pending_) change(s);
                    },
                    &fresh, kNoWait)
              : ReadKeptSettings(favouritesPath_, &fresh, kNoWait);
  if (result == FileAccess::kLocked) {
    // Another copy of the program is at the file this moment; the next tick tries again.
    ShowProblemOnce(writing ? G(" 正被其他程序占用，稍后再保存。") : G(" 正被其他程序占用，稍后再读取。"));
    return;
  }
  if (result == FileAccess::kOk) {
    problemShown_ = false;
    pending_.clear();
    Adopt(fresh, now);
    return;
  }
  if (!writing) {
    // What is kept here stays as it is; the next tick reads again.
    ShowProblemOnce(G(" 无法读取，稍后再试。"));
    return;
  }
  problemShown_ = false;
  // Not written: what the file holds counts, so the boxes go back to it.
  pending_.clear();
  KeptSettings onDisk;
  if (ReadKeptSettings(favouritesPath_, &onDisk, kNoWait) == FileAccess::kOk) {
    Adopt(onDisk, now);
  } else {
    lastSync_.reset();
  }
  if (hooks_.tell) hooks_.tell(G("保存保持修改的设置失败：") + KeptFilePath(favouritesPath_).Gbk() + G(" 无法写入。"));
}

void KeptFavourites::Adopt(const KeptSettings& fresh, TimePoint now) {
  const std::vector<int32_t> before = KeptHere();
  const int intervalBefore = settings_.intervalSeconds;
  const std::vector<HotkeyAssignment> hotkeysBefore = HotkeyAssignments();
  settings_ = fresh;
  const auto sameHotkeys = [](const std::vector<HotkeyAssignment>& a, const std::vector<HotkeyAssignment>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const HotkeyAssignment& x, const HotkeyAssignment& y) {
      return x.holder == y.holder && x.keys == y.keys;
    });
  };
  if ((!read_ || !sameHotkeys(hotkeysBefore, HotkeyAssignments())) && hooks_.hotkeysChanged) hooks_.hotkeysChanged();
  if (!read_) {
    read_ = true;
    TidyAfterFirstRead();
    schedule_.SetInterval(settings_.intervalSeconds, now);
    // The client may still be loading its game: retried as after a reload until a pass
    // has written every kept favourite.
    if (!KeptHere().empty()) schedule_.ClientReloaded(now);
    if (hooks_.showChecks) hooks_.showChecks();
    return;
  }
  const std::vector<int32_t> after = KeptHere();
  bool turnedOn = false;
  for (const int32_t id : after) turnedOn = turnedOn || std::find(before.begin(), before.end(), id) == before.end();
  for (const int32_t id : before) {
    if (std::find(after.begin(), after.end(), id) == after.end()) {
      releases_.push_back({id, NameOf(id), /*quietWhenNothingWritten=*/true});
    }
  }
  if (turnedOn) schedule_.PassNow(now);
  if (settings_.intervalSeconds != intervalBefore) schedule_.SetInterval(settings_.intervalSeconds, now);
  if ((turnedOn || before != after || settings_.intervalSeconds != intervalBefore) && hooks_.showChecks) {
    hooks_.showChecks();
  }
}

void KeptFavourites::TidyAfterFirstRead() {
  const std::vector<int32_t>& ids = store_.FavouriteIds();
  const std::vector<FeatureRow>& records = store_.FavouriteRecords();
  // Only a favourites file read whole tells which ids it does not hold.
  const bool whole = store_.FileReadWhole();
  std::map<int32_t, size_t> positions;
  for (size_t i = 0; i < ids.size() && i < records.size(); ++i) positions.emplace(ids[i], i);
  std::vector<std::pair<int32_t, std::string>> drop, mark;  // the mark found, the mark to give
  std::vector<std::pair<int32_t, std::string>> dropKeys, markKeys;  // the same for the hotkeys
  for (const auto& [id, hotkey] : settings_.hotkeys) {
    const auto at = positions.find(id);
    if (at == positions.end()) {
      if (whole) dropKeys.emplace_back(id, hotkey.mark);
      continue;
    }
    const std::string own = KeptMark(records[at->second]);
    if (hotkey.mark.empty()) {
      markKeys.emplace_back(id, own);
    } else if (hotkey.mark != own && whole) {
      dropKeys.emplace_back(id, hotkey.mark);
    }
  }
  if (!dropKeys.empty() || !markKeys.empty()) {
    Queue([dropKeys, markKeys](KeptSettings& s) {
      for (const auto& [id, found] : dropKeys) {
        const auto at = s.hotkeys.find(id);
        if (at != s.hotkeys.end() && at->second.mark == found) s.hotkeys.erase(at);
      }
      for (const auto& [id, own] : markKeys) {
        const auto at = s.hotkeys.find(id);
        if (at != s.hotkeys.end() && at->second.mark.empty()) at->second.mark = own;
      }
    });
  }
  for (const int32_t id : settings_.kept) {
    const auto at = positions.find(id);
    const auto found = settings_.marks.find(id);
    const std::string markFound = found == settings_.marks.end() ? std::string() : found->second;
    if (at == positions.end()) {
      if (whole) drop.emplace_back(id, markFound);
      continue;
    }
    const std::string own = KeptMark(records[at->second]);
    if (markFound.empty()) {
      mark.emplace_back(id, own);  // an entry of an older version: it names this record from now on
    } else if (markFound != own && whole) {
      drop.emplace_back(id, markFound);
    }
  }
  if (drop.empty() && mark.empty()) return;
  // Another copy may change the file before this is written: each entry is changed only
  // while it is as it was found.
  Queue([drop, mark](KeptSettings& s) {
    const auto markOf = [&s](int32_t id) {
      const auto found = s.marks.find(id);
      return found == s.marks.end() ? std::string() : found->second;
    };
    for (const auto& [id, found] : drop) {
      if (s.kept.count(id) != 0 && markOf(id) == found) s.Drop(id);
    }
    for (const auto& [id, own] : mark) {
      if (s.kept.count(id) != 0 && markOf(id).empty()) s.Keep(id, own);
    }
  });
}

void KeptFavourites::Load(TimePoint now) {
  loaded_ = true;
  read_ = false;
  Sync(now);
  // What the first read found to tidy, written at once where the lock allows.
  if (read_ && !pending_.empty()) Sync(now);
  if (hooks_.showChecks) hooks_.showChecks();
}

void KeptFavourites::OnCheckChanged(int index, bool checked, TimePoint now) {
  const std::vector<int32_t>& ids = store_.FavouriteIds();
  const std::vector<FeatureRow>& records = store_.FavouriteRecords();
  if (index < 0 || index >= static_cast<int>(ids.size()) || index >= static_cast<int>(records.size())) return;
  const size_t position = static_cast<size_t>(index);
  if (KeptAt(position) == checked) return;
  const int32_t id = ids[position];
  const std::string mark = KeptMark(records[position]);
  Queue([id, checked, mark](KeptSettings& s) {
    if (checked) {
      s.Keep(id, mark);
    } else {
      s.Drop(id);
    }
  });
  if (loaded_) Sync(now);
  // The file could not take it: the box went back to what is kept.
  if (KeptAt(position) != checked) {
    if (hooks_.showChecks) hooks_.showChecks();
    return;
  }
  if (checked) {
    schedule_.PassNow(now);
  } else {
    releases_.push_back({id, NameOf(id)});
  }
  Tick(now);
}

void KeptFavourites::OnIntervalChosen(int seconds, TimePoint now) {
  if (seconds == settings_.intervalSeconds) return;
  Queue([seconds](KeptSettings& s) { s.intervalSeconds = seconds; });
  schedule_.SetInterval(seconds, now);
  if (loaded_) Sync(now);
}

void KeptFavourites::OnRemoved(int32_t id, TimePoint now) {
  forgotten_.push_back(id);
  const bool hadHotkey = settings_.hotkeys.count(id) != 0;
  if (settings_.kept.count(id) == 0 && !hadHotkey) return;
  // A removed favourite loses its hotkey too.
  Queue([id](KeptSettings& s) {
    s.Drop(id);
    s.hotkeys.erase(id);
  });
  if (loaded_) Sync(now);
  if (hadHotkey && hooks_.hotkeysChanged) hooks_.hotkeysChanged();
}

KeyCombination KeptFavourites::HotkeyAt(size_t position) const {
  const std::vector<int32_t>& ids = store_.FavouriteIds();
  const std::vector<FeatureRow>& records = store_.FavouriteRecords();
  if (position >= ids.size() || position >= records.size()) return {};
  return settings_.HotkeyOf(ids[position], records[position]);
}

std::vector<HotkeyAssignment> KeptFavourites::HotkeyAssignments() const {
  return Assignments(settings_, store_.FavouriteIds(), store_.FavouriteRecords());
}

void KeptFavourites::SetHotkey(const HotkeyHolder& holder, KeyCombination keys, TimePoint now) {
  if (holder.kind == HotkeyHolder::Favourite) {
    const std::vector<int32_t>& ids = store_.FavouriteIds();
    const std::vector<FeatureRow>& records = store_.FavouriteRecords();
    const auto at = std::find(ids.begin(), ids.end(), holder.id);
    if (at == ids.end() || static_cast<size_t>(at - ids.begin()) >= records.size()) return;
    const std::string mark = KeptMark(records[static_cast<size_t>(at - ids.begin())]);
    const int32_t id = holder.id;
    Queue([id, keys, mark](KeptSettings& s) { s.SetHotkey(id, keys, mark); });
  } else {
    const bool all = holder.kind == HotkeyHolder::ApplyAll;
    Queue([all, keys](KeptSettings& s) { (all ? s.applyAllHotkey : s.pauseHotkey) = keys; });
  }
  if (loaded_) Sync(now);
  if (hooks_.hotkeysChanged) hooks_.hotkeysChanged();
}

void KeptFavourites::SetPaused(bool paused, TimePoint now) {
  if (paused_ == paused) return;
  paused_ = paused;
  if (!paused_) {
    // What was put off meanwhile (the interval, a reload) comes at once.
    schedule_.PassNow(now);
    Tick(now);
  }
}

void KeptFavourites::Tick(TimePoint now) {
  const ProcessIdentity target = target_();
  if (target.id != 0) {
    // Another client process behind the window (restarted by hand or by crash repair).
    if (lastTarget_ && *lastTarget_ != target) schedule_.ClientReloaded(now);
    lastTarget_ = target;
  }
  // Another copy's changes are taken every second and before each pass; this copy's own
  // not written yet, and a file not read yet, at every tick.
  if (loaded_ && (!read_ || !pending_.empty() || !lastSync_ || now - *lastSync_ >= kRereadEvery ||
                  (now != *lastSync_ && !paused_ && !modifier_.ApplyBusy() && schedule_.Due(now)))) {
    Sync(now);
  }
  if (modifier_.ApplyBusy()) return;
  for (const int32_t id : forgotten_) modifier_.ForgetKept(id);
  forgotten_.clear();
  while (!releases_.empty()) {
    const Release release = releases_.front();
    releases_.erase(releases_.begin());
    if (release.quietWhenNothingWritten && modifier_.KeptPlacesOf(release.id) == 0) {
      modifier_.ForgetKept(release.id);
      continue;
    }
    // Busy meanwhile: the writes handle window messages, and no pass may start among them.
    modifier_.SetApplyBusy(true);
    modifier_.ReleaseKept(release.id, release.name);
    modifier_.SetApplyBusy(false);
  }
  if (paused_ || settings_.kept.empty() || target.id == 0 || !schedule_.Due(now)) return;
  std::vector<KeptRow> rows;
  const std::vector<int32_t>& ids = store_.FavouriteIds();
  const std::vector<FeatureRow>& favourites = store_.FavouriteRows();
  for (size_t i = 0; i < ids.size() && i < favourites.size(); ++i) {
    if (KeptAt(i)) rows.push_back({ids[i], favourites[i]});
  }
  if (rows.empty()) return;
  modifier_.SetApplyBusy(true);
  schedule_.PassStarted();
  const ApplyAllOutcome outcome = modifier_.KeepPass(rows);
  // Every kept favourite holds its values in this client: written now or by an earlier pass.
  bool everyWritten = !outcome.stopped;
  for (const KeptRow& row : rows) {
    if (modifier_.KeptPlacesOf(row.key) == 0) everyWritten = false;
  }
  schedule_.PassDone(now, everyWritten);
}

#include "app/kept_favourites.h"

#include <algorithm>

namespace {

Text G(const char* utf8) { return Utf8ToGbk(utf8); }

}  // namespace

KeptFavourites::KeptFavourites(FilePath favouritesPath, MainModifier& modifier, FavouritesStore& store,
                               TargetSource target, Hooks hooks)
    : favouritesPath_(std::move(favouritesPath)),
      modifier_(modifier),
      store_(store),
      target_(std::move(target)),
      hooks_(std::move(hooks)) {}

bool KeptFavourites::Change(const std::function<void(KeptSettings&)>& change) {
  KeptSettings after;
  const FileAccess result = ChangeKeptSettings(favouritesPath_, change, &after);
  if (result != FileAccess::kOk) {
    if (hooks_.tell) {
      hooks_.tell(G("保存保持修改的设置失败：") + KeptFilePath(favouritesPath_).Gbk() +
                  (result == FileAccess::kLocked ? G(" 被其他程序占用，请稍后再试。") : G(" 无法写入。")));
    }
    return false;
  }
  settings_ = after;
  return true;
}

void KeptFavourites::Load(TimePoint now) {
  KeptSettings read;
  if (ReadKeptSettings(favouritesPath_, &read) == FileAccess::kOk) settings_ = read;
  if (store_.FileRead()) {
    const std::vector<int32_t>& ids = store_.FavouriteIds();
    std::vector<int32_t> gone;
    for (const int32_t id : settings_.kept) {
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) gone.push_back(id);
    }
    if (!gone.empty()) {
      Change([&](KeptSettings& s) {
        for (const int32_t id : gone) s.kept.erase(id);
      });
    }
  }
  schedule_.SetInterval(settings_.intervalSeconds, now);
  // The client may still be loading its game: retried as after a reload until a pass has
  // written every kept favourite.
  if (!settings_.kept.empty()) schedule_.ClientReloaded(now);
  if (hooks_.showChecks) hooks_.showChecks();
}

Text KeptFavourites::NameOf(int32_t id) const {
  const std::vector<int32_t>& ids = store_.FavouriteIds();
  const auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return G("收藏");
  return store_.FavouriteRows()[static_cast<size_t>(it - ids.begin())].功能名称;
}

void KeptFavourites::OnCheckChanged(int index, bool checked, TimePoint now) {
  const std::vector<int32_t>& ids = store_.FavouriteIds();
  if (index < 0 || index >= static_cast<int>(ids.size())) return;
  const int32_t id = ids[static_cast<size_t>(index)];
  if (IsKept(id) == checked) return;
  if (!Change([&](KeptSettings& s) {
        if (checked) {
          s.kept.insert(id);
        } else {
          s.kept.erase(id);
        }
      })) {
    if (hooks_.showChecks) hooks_.showChecks();  // the box goes back to what is kept
    return;
  }
  if (checked) {
    schedule_.PassNow(now);
  } else {
    releases_.emplace_back(id, NameOf(id));
  }
  Tick(now);
}

void KeptFavourites::OnIntervalChosen(int seconds, TimePoint now) {
  if (seconds == settings_.intervalSeconds) return;
  if (Change([&](KeptSettings& s) { s.intervalSeconds = seconds; })) schedule_.SetInterval(seconds, now);
}

void KeptFavourites::OnRemoved(int32_t id) {
  forgotten_.push_back(id);
  if (IsKept(id)) Change([&](KeptSettings& s) { s.kept.erase(id); });
}

void KeptFavourites::Tick(TimePoint now) {
  const ProcessIdentity target = target_();
  if (target.id != 0) {
    // Another client process behind the window (restarted by hand or by crash repair).
    if (lastTarget_ && *lastTarget_ != target) schedule_.ClientReloaded(now);
    lastTarget_ = target;
  }
  if (modifier_.ApplyBusy()) return;
  for (const int32_t id : forgotten_) modifier_.ForgetKept(id);
  forgotten_.clear();
  while (!releases_.empty()) {
    const std::pair<int32_t, Text> release = releases_.front();
    releases_.erase(releases_.begin());
    // Busy meanwhile: the writes handle window messages, and no pass may start among them.
    modifier_.SetApplyBusy(true);
    modifier_.ReleaseKept(release.first, release.second);
    modifier_.SetApplyBusy(false);
  }
  if (settings_.kept.empty() || target.id == 0 || !schedule_.Due(now)) return;
  std::vector<KeptRow> rows;
  const std::vector<int32_t>& ids = store_.FavouriteIds();
  const std::vector<FeatureRow>& favourites = store_.FavouriteRows();
  for (size_t i = 0; i < ids.size() && i < favourites.size(); ++i) {
    if (IsKept(ids[i])) rows.push_back({ids[i], favourites[i]});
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

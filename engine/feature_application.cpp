#include "engine/feature_application.h"

#include <string>

#include "engine/client_generation.h"


namespace {

Text G(const char* utf8) { return Utf8ToGbk(utf8); }

MainModifier*& Registered() {
  static MainModifier* modifier = nullptr;
  return modifier;
}

}  // namespace

// The pairs of the rows being applied, in row order: one batch over the target while it
// stays the same process, plain scans once it has changed. A row that is not applied after
// all (a conflict, a stop) leaves its pairs out of the batch's work.
class MainModifier::Application {
 public:
  Application(MainModifier& modifier, const std::vector<FeatureRow>& rows, size_t first, size_t count)
      : modifier_(modifier) {
    for (size_t r = first; r < first + count && r < rows.size(); ++r) {
      rowStart_.push_back(pairs_.size());
      const FeatureRow& row = rows[r];
      const std::optional<ValueKind> kind = ValueKindOfType(row.类型);
      // A favourite saved incomplete is never searched: its cut texts would match too much.
      if (!kind || row.cannotApply) continue;
      for (int k = 1; k <= FeatureRow::kPairs; ++k) {
        if (!row.Search(k).empty()) pairs_.push_back({row.Search(k), row.Replace(k), *kind});
      }
    }
  }

  // The client as the run first meets it, opened once for the whole run.
  ProcessAccess& Open() {
    if (!opened_) {
      opened_ = true;
      target_ = modifier_.target_();
      process_ = modifier_.openProcess_(target_);
      if (process_->Identity().id != 0) {
        batch_ = std::make_unique<PairBatch>(*process_, pairs_, modifier_.scanOptions_, !modifier_.pairByPair_);
      }
    }
    return *process_;
  }

  // The `pair`-th non-empty pair of the `row`-th row; rows and pairs in ascending order.
  ReplaceOutcome Apply(size_t row, size_t pair, AddressList& list) {
    const size_t index = rowStart_[row] + pair;
    Open();
    const ProcessIdentity target = modifier_.target_();
    if (batch_ && target == target_) return batch_->Apply(index, list);
    batch_.reset();  // the client changed: its memory is not what the batch read
    const ValuePair& p = pairs_[index];
    return modifier_.engine_.SearchAndReplace(p.kind, target, p.search, p.replace, list);
  }

 private:
  MainModifier& modifier_;
  std::vector<ValuePair> pairs_;
  std::vector<size_t> rowStart_;
  bool opened_ = false;
  ProcessIdentity target_;
  std::unique_ptr<ProcessAccess> process_;
  std::unique_ptr<PairBatch> batch_;
};

const Text& ReadyText() {
  static const Text text = G(
      "提示：已就绪。\r\n1.修改前建议仔细阅读修改提示\r\n2.用CE请选 Varneth3内嵌 进程\r\n"
      "3.有漏洞 意见 建议 欢迎加群反馈");
  return text;
}

bool ApplyOutcome::NoProcess() const {
  if (pairs.empty()) return false;
  for (const PairOutcome& pair : pairs) {
    if (!pair.noProcess) return false;
  }
  return true;
}

size_t ApplyOutcome::Addresses() const {
  size_t n = 0;
  for (const PairOutcome& pair : pairs) n += pair.addresses;
  return n;
}

Text NothingFoundStatus(const Text& name) {
  return G("提示：") + name + G(" ━ 没有找到要修改的数据，请按使用说明在游戏中进入对应界面后再试。");
}

Text RestoredStatus(const Text& name, const RestoreTally& tally) {
  Text text = G("提示：") + name + G(" ━ 已还原！还原") + std::to_string(tally.restored) + G("处");
  if (tally.left > 0) text += G("，") + std::to_string(tally.left) + G("处已被游戏改动，未还原");
  return text + G("。");
}

bool ApplyOutcome::TooBroad() const {
  for (const PairOutcome& pair : pairs) {
    if (pair.tooBroad) return true;
  }
  return false;
}

Text CannotApplyStatus(const Text& name) {
  return G("提示：") + name + G(" ━ 这个收藏保存得不完整，无法修改，请从功能列表重新收藏。");
}

Text RestoreSearchesAfterPair(const FeatureRow& row, int k) {
  if (k == 1) return row.Search(1) + "-";
  Text joined = row.Search(1);
  for (int i = 2; i <= k; ++i) joined += "-" + row.Search(i);
  return joined;
}

MainModifier::MainModifier(ModificationView& view, ProcessMemory& engine,
                           TargetSource target)
    : view_(view),
      engine_(engine),
      target_(std::move(target)),
      status_(view),
      restores_(view) {}

void MainModifier::OnFeatureListDoubleClick(int selectedIndex, int itemCount, int itemValue,
                                            const std::vector<FeatureRow>& activeRows) {
  if (selectedIndex == -1 || applyBusy_) return;
  // A complete copy: generator threads may refill the catalogue while this runs.
  const std::vector<FeatureRow> rows = activeRows;
  if (selectedIndex >= itemCount - 1) return;  // the count row
  applyBusy_ = true;
  ApplyFeature(itemValue, rows);
}

bool MainModifier::Conflicts(const FeatureRow& row) const {
  for (int k = 1; k <= FeatureRow::kPairs; ++k) {
    if (!row.Search(k).empty() && restores_.HasTag(row.Search(k))) return true;
  }
  return false;
}

MainModifier::RowEnd MainModifier::ApplyRow(const FeatureRow& row, size_t index, Application& application,
                                            ApplyOutcome& outcome) {
  const std::optional<ValueKind> kind = ValueKindOfType(row.类型);
  RowEnd end = RowEnd::Done;
  const uint64_t generation = ClientGeneration();
  if (kind == ValueKind::Text) {
    const RestoreRowId restoreRow = restores_.AppendRow();
    size_t pair = 0;
    for (int k = 1; k <= FeatureRow::kPairs; ++k) {
      if (row.Search(k).empty()) continue;
      // Discarded during an earlier pair's scan: the client it belonged to is gone, and
      // lists without a row could never be restored.
      if (!restores_.RowExists(restoreRow) || stopRequested_ || ClientGeneration() != generation) {
        end = RowEnd::Stopped;
        break;
      }
      const std::shared_ptr<AddressList> list = restores_.AddList(row.Search(k), restoreRow);
      restores_.SetSearches(restoreRow, RestoreSearchesAfterPair(row, k));
      const ReplaceOutcome replaced = application.Apply(index, pair++, *list);
      if (replaced.reloaded) {
        end = RowEnd::Stopped;
        break;
      }
      outcome.pairs.push_back({k, replaced.addresses, replaced.tooBroad, replaced.noProcess});
    }
    restores_.SetName(restoreRow, row.功能名称);
    restores_.FinishApplying(restoreRow);
  } else if (kind == ValueKind::Bytes || kind == ValueKind::Double) {
    AddressList& mirror = kind == ValueKind::Bytes ? bytesList_ : doublesList_;
    mirror.Clear();
    // A restore row as a text feature has, but its lists take no part in conflict tests:
    // these features may be applied any number of times.
    const RestoreRowId restoreRow = restores_.AppendRow();
    size_t pair = 0;
    for (int k = 1; k <= FeatureRow::kPairs; ++k) {
      if (row.Search(k).empty()) continue;
      // Discarded during an earlier pair's scan: the client was restarted, and the later
      // pairs were meant for the one that is gone.
      if (ClientGeneration() != generation || stopRequested_ || !restores_.RowExists(restoreRow)) {
        end = RowEnd::Stopped;
        break;
      }
      const std::shared_ptr<AddressList> list = restores_.AddList(row.Search(k), restoreRow, *kind);
      restores_.SetSearches(restoreRow, RestoreSearchesAfterPair(row, k));
      const ReplaceOutcome replaced = application.Apply(index, pair++, *list);
      if (replaced.reloaded) {
        end = RowEnd::Stopped;
        break;
      }
      for (const uintptr_t address : list->Addresses()) mirror.Append(address);
      if (list->Process()) mirror.NoteFoundIn(*list->Process(), list->Generation().value_or(0));
      outcome.pairs.push_back({k, replaced.addresses, replaced.tooBroad, replaced.noProcess});
    }
    restores_.SetName(restoreRow, row.功能名称);
    restores_.FinishApplying(restoreRow);
  }
  return end;
}

ApplyOutcome MainModifier::ApplyFeature(int index, const std::vector<FeatureRow>& rows) {
  ApplyOutcome outcome;
  stopRequested_ = false;
  if (index < 1 || index > static_cast<int>(rows.size())) {
    applyBusy_ = false;
    return outcome;
  }
  const FeatureRow& row = rows[index - 1];
  const Text& name = row.功能名称;
  if (row.cannotApply) {
    applyBusy_ = false;
    status_.Show(kCannotApplyShownMs, CannotApplyStatus(name), ReadyText());
    outcome.cannotApply = true;
    return outcome;
  }
  status_.Show(-1, G("提示：") + name + G(" ━ 修改中，请稍候。"));

  if (ValueKindOfType(row.类型) == ValueKind::Text && Conflicts(row)) {
    view_.ShowMessageBox(G("先前修改过的和【") + name + G("】功能有冲突哦，请还原后重试。"), G("信息："));
    applyBusy_ = false;
    status_.SetDirectly(ReadyText());
    outcome.conflict = true;
    return outcome;
  }
  Application application(*this, rows, static_cast<size_t>(index - 1), 1);
  const RowEnd end = ApplyRow(row, 0, application, outcome);
  applyBusy_ = false;
  if (end == RowEnd::Stopped && !stopRequested_) {
    status_.Show(5000, G("提示：") + name + G(" ━ 游戏已刷新或重启，已中断。"), ReadyText());
  } else if (outcome.NoProcess()) {
    status_.Show(5000, G("提示：") + name + G(" ━ 游戏没有运行，未修改。请点【崩溃修复】重新启动游戏。"), ReadyText());
  } else if (outcome.NothingFound()) {
    status_.Show(5000, NothingFoundStatus(name), ReadyText());
  } else if (outcome.TooBroad()) {
    status_.Show(5000, G("提示：") + name + G(" ━ 搜索范围太广，只修改了找到的前") + MatchBoundText() + G("处。"),
                 ReadyText());
  } else {
    status_.Show(5000, G("提示：") + name + G(" ━ 已修改完成！"), ReadyText());
  }
  return outcome;
}

namespace {

Text JoinedNames(const std::vector<Text>& names) {
  Text joined;
  for (const Text& name : names) joined += G("【") + name + G("】");
  return joined;
}

// The status at the end of "全部修改": counts first, then the favourites that need a look.
Text ApplyAllEndText(const ApplyAllOutcome& all) {
  std::vector<Text> skipped, incomplete, broad, nothing;
  for (const FavouriteOutcome& f : all.favourites) {
    if (f.incomplete) {
      incomplete.push_back(f.name);
    } else if (f.skipped) {
      skipped.push_back(f.name);
    } else if (f.outcome.NothingFound()) {
      nothing.push_back(f.name);
    }
    if (f.outcome.TooBroad()) broad.push_back(f.name);
  }
  Text text = G("提示：全部收藏 ━ ") + (all.stopped ? G("游戏已刷新或重启，已中断。") : G("已修改完成！")) +
              G("修改") + std::to_string(all.Applied()) + G("个，跳过") + std::to_string(all.Skipped()) + G("个。");
  if (!skipped.empty()) text += G("\r\n与先前的修改冲突，已跳过（还原后可重试）：") + JoinedNames(skipped);
  if (!incomplete.empty()) {
    text += G("\r\n保存得不完整，未修改（请从功能列表重新收藏）：") + JoinedNames(incomplete);
  }
  if (!nothing.empty()) text += G("\r\n没有找到要修改的数据（请在游戏中进入对应界面）：") + JoinedNames(nothing);
  if (!broad.empty()) {
    text += G("\r\n搜索范围太广，只修改了找到的前") + MatchBoundText() + G("处：") + JoinedNames(broad);
  }
  return text;
}

}  // namespace

size_t ApplyAllOutcome::Applied() const {
  size_t n = 0;
  for (const FavouriteOutcome& f : favourites) n += f.skipped ? 0 : 1;
  return n;
}

size_t ApplyAllOutcome::Skipped() const { return favourites.size() - Applied(); }

ApplyAllOutcome MainModifier::ApplyAllFeatures(const std::vector<FeatureRow>& rows) {
  ApplyAllOutcome all;
  stopRequested_ = false;
  if (rows.empty()) {
    applyBusy_ = false;
    status_.Show(5000, G("提示：还没有收藏的功能，没有可修改的。"), ReadyText());
    return all;
  }
  status_.Show(-1, G("提示：正在修改全部收藏 ━ 共") + std::to_string(rows.size()) + G("个，请稍候。"));
  const uint64_t generation = ClientGeneration();
  const ProcessIdentity target = target_();
  Application application(*this, rows, 0, rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (ClientGeneration() != generation || stopRequested_ || !(target_() == target)) {
      all.stopped = true;
      break;
    }
    FavouriteOutcome favourite;
    favourite.name = rows[i].功能名称;
    // The conflict test as each favourite's own application would make it, at its turn:
    // the earlier favourites of this run count, and so does a restore made meanwhile.
    favourite.incomplete = rows[i].cannotApply;
    favourite.skipped = favourite.incomplete || (ValueKindOfType(rows[i].类型) == ValueKind::Text && Conflicts(rows[i]));
    favourite.outcome.cannotApply = favourite.incomplete;
    const RowEnd end = favourite.skipped ? RowEnd::Done : ApplyRow(rows[i], i, application, favourite.outcome);
    all.favourites.push_back(std::move(favourite));
    if (end == RowEnd::Stopped) {
      all.stopped = true;
      break;
    }
  }
  applyBusy_ = false;
  bool noProcess = all.Applied() > 0;
  for (const FavouriteOutcome& f : all.favourites) {
    if (!f.skipped && !f.outcome.NoProcess()) noProcess = false;
  }
  if (noProcess) {
    status_.Show(5000, G("提示：全部收藏 ━ 游戏没有运行，未修改。请点【崩溃修复】重新启动游戏。"), ReadyText());
  } else {
    status_.Show(5000, ApplyAllEndText(all), ReadyText());
  }
  return all;
}

void MainModifier::OnRestoreListDoubleClick() {
  const std::optional<RestoreRow> row = restores_.SelectedRow();
  if (!row) return;
  status_.Show(-1, G("提示：") + row->name + G(" ━ 还原中！"));
  const RestoreTally restored = restores_.RestoreLists(*row, engine_, target_());
  if (restored.outcome == WriteBackOutcome::OtherProcess) {
    status_.Show(5000, G("提示：") + row->name + G(" ━ 游戏已重新启动，无法还原，已从列表移除。"), ReadyText());
  } else if (restored.outcome == WriteBackOutcome::NoProcess) {
    status_.Show(5000, G("提示：") + row->name + G(" ━ 游戏没有运行，无法还原，已从列表移除。"), ReadyText());
  } else {
    status_.Show(5000, RestoredStatus(row->name, restored), ReadyText());
  }
  restores_.DeleteRow(row->id);
}

ApplyAllOutcome MainModifier::KeepPass(const std::vector<KeptRow>& rows) {
  ApplyAllOutcome all;
  stopRequested_ = false;
  // An incomplete favourite (part of its text lost, or a type no search knows) is never
  // searched for: only the others go into the pass's one search.
  const auto incomplete = [](const FeatureRow& row) { return row.cannotApply || !ValueKindOfType(row.类型); };
  std::vector<FeatureRow> searched;
  std::vector<size_t> searchedIndex(rows.size(), 0);
  searched.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (incomplete(rows[i].row)) continue;
    searchedIndex[i] = searched.size();
    searched.push_back(rows[i].row);
  }
  const uint64_t generation = ClientGeneration();
  const ProcessIdentity target = target_();
  Application application(*this, searched, 0, searched.size());
  if (target.id != 0) {
    // The places the game has taken over since the last pass are forgotten before this one
    // writes: where it writes them again, they are recorded with the game's latest bytes.
    ProcessAccess& process = application.Open();
    for (const KeptRow& row : rows) {
      const auto it = kept_.find(row.key);
      if (it != kept_.end()) it->second.DropChanged(process);
    }
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (ClientGeneration() != generation || stopRequested_ || !(target_() == target)) {
      all.stopped = true;
      break;
    }
    const FeatureRow& row = rows[i].row;
    FavouriteOutcome favourite;
    favourite.name = row.功能名称;
    favourite.incomplete = incomplete(row);
    favourite.skipped = favourite.incomplete;
    favourite.outcome.cannotApply = favourite.incomplete;
    size_t pair = 0;
    for (int k = 1; k <= FeatureRow::kPairs && !favourite.skipped; ++k) {
      if (row.Search(k).empty()) continue;
      if (ClientGeneration() != generation || stopRequested_) {
        all.stopped = true;
        break;
      }
      AddressList written;
      const ReplaceOutcome replaced = application.Apply(searchedIndex[i], pair++, written);
      if (replaced.reloaded) {
        all.stopped = true;
        break;
      }
      kept_[rows[i].key].Merge(k, written);
      favourite.outcome.pairs.push_back({k, replaced.addresses, replaced.tooBroad, replaced.noProcess});
    }
    all.favourites.push_back(std::move(favourite));
    if (all.stopped) break;
  }
  applyBusy_ = false;
  std::vector<Text> written, nothing;
  // "Not running" only when a favourite was tried and found no game: incomplete ones are
  // never tried.
  bool tried = false, noProcess = true;
  for (const FavouriteOutcome& f : all.favourites) {
    if (f.skipped) continue;
    tried = true;
    if (!f.outcome.NoProcess()) noProcess = false;
    if (f.outcome.Addresses() > 0) written.push_back(f.name);
  }
  noProcess = noProcess && tried;
  for (size_t i = 0; i < all.favourites.size(); ++i) {
    const FavouriteOutcome& f = all.favourites[i];
    // Found nowhere, and nothing of it is held from an earlier pass either.
    if (!f.skipped && f.outcome.NothingFound() && KeptPlacesOf(rows[i].key) == 0) nothing.push_back(f.name);
  }
  // A pass that changed nothing and misses nothing leaves the status alone: it comes every
  // few seconds.
  if (all.favourites.empty() || (!noProcess && written.empty() && nothing.empty())) return all;
  if (noProcess) {
    status_.Show(5000, G("提示：保持修改 ━ 游戏没有运行，未修改。"), ReadyText());
    return all;
  }
  Text text = G("提示：保持修改 ━ ") + (all.stopped ? G("游戏已刷新或重启，已中断。") : Text{});
  text += written.empty() ? G("这次没有写入。") : G("已写入：") + JoinedNames(written);
  if (!nothing.empty()) text += G("\r\n没有找到要修改的数据：") + JoinedNames(nothing);
  status_.Show(5000, text, ReadyText());
  return all;
}

RestoreTally MainModifier::ReleaseKept(int32_t key, const Text& name) {
  RestoreTally tally;
  const auto it = kept_.find(key);
  if (it == kept_.end()) {
    status_.Show(5000, RestoredStatus(name, tally), ReadyText());
    return tally;
  }
  KeptPlaces places = std::move(it->second);
  kept_.erase(it);
  tally = places.Restore(engine_, target_());
  if (tally.outcome == WriteBackOutcome::OtherProcess) {
    status_.Show(5000, G("提示：") + name + G(" ━ 游戏已重新启动，无法还原。"), ReadyText());
  } else if (tally.outcome == WriteBackOutcome::NoProcess) {
    status_.Show(5000, G("提示：") + name + G(" ━ 游戏没有运行，无法还原。"), ReadyText());
  } else {
    status_.Show(5000, RestoredStatus(name, tally), ReadyText());
  }
  return tally;
}

size_t MainModifier::KeptPlacesOf(int32_t key) const {
  const auto it = kept_.find(key);
  return it == kept_.end() ? 0 : it->second.Count();
}

void MainModifier::DiscardRestoreState() {
  BeginClientGeneration();
  restores_.Discard();
  // The client's memory was rebuilt: what the kept favourites wrote is gone with it.
  for (auto& [key, places] : kept_) places.Clear();
}

void SetMainModifier(MainModifier* modifier) { Registered() = modifier; }

MainModifier* TheMainModifier() { return Registered(); }

void ShowStatus(int delayMs, const Text& text, const Text& revertText) {
  if (MainModifier* main = TheMainModifier()) main->ShowStatus(delayMs, text, revertText);
}


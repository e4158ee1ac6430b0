#include "engine/feature_application.h"

#include <string>

#include "engine/custom_modification.h"

namespace {

Text G(const char* utf8) { return Utf8ToGbk(utf8); }

MainModifier*& Registered() {
  static MainModifier* modifier = nullptr;
  return modifier;
}

}  // namespace

// The pairs of one row in order: one batch over the target while it stays the same process,
// plain scans once it has changed.
class MainModifier::RowApplication {
 public:
  RowApplication(MainModifier& modifier, ValueKind kind, const FeatureRow& row) : modifier_(modifier), kind_(kind) {
    for (int k = 1; k <= FeatureRow::kPairs; ++k) {
      if (row.Search(k).empty()) continue;
      pairs_.push_back({row.Search(k), row.Replace(k)});
    }
  }

  ReplaceOutcome ApplyNext(AddressList& list) {
    const ProcessIdentity target = modifier_.target_();
    const size_t index = next_++;
    if (index == 0) {
      target_ = target;
      process_ = OpenProcessAccess(target);
      if (process_->Identity().id == 0) return ReplaceOutcome{0, false, true};
      batch_ = std::make_unique<PairBatch>(*process_, kind_, pairs_, modifier_.scanOptions_, !modifier_.pairByPair_);
    }
    if (batch_ && target == target_) return batch_->Apply(index, list);
    batch_.reset();  // the client changed: its memory is not what the batch read
    const ValuePair& pair = pairs_[index];
    return modifier_.engine_.SearchAndReplace(kind_, target, pair.search, pair.replace, list);
  }

 private:
  MainModifier& modifier_;
  const ValueKind kind_;
  std::vector<ValuePair> pairs_;
  size_t next_ = 0;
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

bool ApplyOutcome::TooBroad() const {
  for (const PairOutcome& pair : pairs) {
    if (pair.tooBroad) return true;
  }
  return false;
}

Text MatchBoundText() {
  if (kMaxMatchesPerSearch % 10000 == 0) return std::to_string(kMaxMatchesPerSearch / 10000) + G("万");
  return std::to_string(kMaxMatchesPerSearch);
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

ApplyOutcome MainModifier::ApplyFeature(int index, const std::vector<FeatureRow>& rows) {
  ApplyOutcome outcome;
  if (index < 1 || index > static_cast<int>(rows.size())) {
    applyBusy_ = false;
    return outcome;
  }
  const FeatureRow& row = rows[index - 1];
  const Text& name = row.功能名称;
  status_.Show(-1, G("提示：") + name + G(" ━ 修改中，请稍候。"));

  const std::optional<ValueKind> kind = ValueKindOfType(row.类型);
  if (kind == ValueKind::Text) {
    for (int k = 1; k <= FeatureRow::kPairs; ++k) {
      if (!row.Search(k).empty() && restores_.HasTag(row.Search(k))) {
        view_.ShowMessageBox(G("先前修改过的和【") + name + G("】功能有冲突哦，请还原后重试。"),
                             G("信息："));
        applyBusy_ = false;
        status_.SetDirectly(ReadyText());
        outcome.conflict = true;
        return outcome;
      }
    }
    const RestoreRowId restoreRow = restores_.AppendRow();
    RowApplication application(*this, ValueKind::Text, row);
    for (int k = 1; k <= FeatureRow::kPairs; ++k) {
      if (row.Search(k).empty()) continue;
      // Discarded during an earlier pair's scan: the client it belonged to is gone, and
      // lists without a row could never be restored.
      if (!restores_.RowExists(restoreRow)) break;
      const std::shared_ptr<AddressList> list = restores_.AddList(row.Search(k), restoreRow);
      restores_.SetSearches(restoreRow, RestoreSearchesAfterPair(row, k));
      const ReplaceOutcome replaced = application.ApplyNext(*list);
      outcome.pairs.push_back({k, replaced.addresses, replaced.tooBroad, replaced.noProcess});
    }
    restores_.SetName(restoreRow, name);
    restores_.FinishApplying(restoreRow);
  } else if (kind == ValueKind::Bytes || kind == ValueKind::Double) {
    AddressList& list = kind == ValueKind::Bytes ? bytesList_ : doublesList_;
    list.Clear();
    const uint64_t discardsBefore = discards_;
    RowApplication application(*this, *kind, row);
    for (int k = 1; k <= FeatureRow::kPairs; ++k) {
      if (row.Search(k).empty()) continue;
      // Discarded during an earlier pair's scan: the client was restarted, and the later
      // pairs were meant for the one that is gone.
      if (discards_ != discardsBefore) break;
      const ReplaceOutcome replaced = application.ApplyNext(list);
      outcome.pairs.push_back({k, replaced.addresses, replaced.tooBroad, replaced.noProcess});
    }
  }
  applyBusy_ = false;
  if (outcome.NoProcess()) {
    status_.Show(5000, G("提示：") + name + G(" ━ 游戏没有运行，未修改。请点【崩溃修复】重新启动游戏。"), ReadyText());
  } else if (outcome.TooBroad()) {
    status_.Show(5000, G("提示：") + name + G(" ━ 搜索范围太广，只修改了找到的前") + MatchBoundText() + G("处。"),
                 ReadyText());
  } else {
    status_.Show(5000, G("提示：") + name + G(" ━ 已修改完成！"), ReadyText());
  }
  return outcome;
}

void MainModifier::OnRestoreListDoubleClick() {
  const std::optional<RestoreRow> row = restores_.SelectedRow();
  if (!row) return;
  status_.Show(-1, G("提示：") + row->name + G(" ━ 还原中！"));
  const WriteBackOutcome restored = restores_.RestoreLists(*row, engine_, target_());
  if (restored == WriteBackOutcome::OtherProcess) {
    status_.Show(5000, G("提示：") + row->name + G(" ━ 游戏已重新启动，无法还原，已从列表移除。"), ReadyText());
  } else if (restored == WriteBackOutcome::NoProcess) {
    status_.Show(5000, G("提示：") + row->name + G(" ━ 游戏没有运行，无法还原，已从列表移除。"), ReadyText());
  } else {
    status_.Show(5000, G("提示：") + row->name + G(" ━ 已还原！"), ReadyText());
  }
  restores_.DeleteRow(row->id);
}

void MainModifier::DiscardRestoreState() {
  ++discards_;
  restores_.Discard();
}

void SetMainModifier(MainModifier* modifier) { Registered() = modifier; }

MainModifier* TheMainModifier() { return Registered(); }

void ShowStatus(int delayMs, const Text& text, const Text& revertText) {
  if (MainModifier* main = TheMainModifier()) main->ShowStatus(delayMs, text, revertText);
}

void DiscardRestoreState() {
  if (MainModifier* main = TheMainModifier()) main->DiscardRestoreState();
  if (CustomModifier* custom = TheCustomModifier()) custom->DiscardRestoreState();
}

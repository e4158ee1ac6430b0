/*
 * Drives the window's narrowing search. A first search starts a history of hit lists, each
 * narrowing pushes a filtered copy, and undo steps back. Every handler that scans or writes
 * refuses while scanning_ is set. Through HitsStillValid, each handler checks that the current
 * hits belong to the present client generation and target process, and otherwise drops hits and
 * locks. OnTimer rewrites the locks. Cell serves the results list from a cached batch of read
 * values.
 */
#include "engine/custom_search.h"

#include <cinttypes>
#include <cstdio>

#include "engine/client_generation.h"
#include "engine/hit_values.h"
#include "support/flag_scope.h"

namespace {

Text G(const char* utf8) { return Utf8ToGbk(utf8); }

bool Blank(const Text& text) { return text.find_first_not_of(' ') == Text::npos; }

Text Number(size_t n) { return std::to_string(n); }

// Addresses above 32 bits print as 16 hex digits and the others as 8, so 0x1000 becomes 00001000.
Text AddressText(uint64_t address) {
  char text[24];
  std::snprintf(text, sizeof text, address > 0xFFFFFFFFu ? "%016" PRIX64 : "%08" PRIX64, address);
  return text;
}

// What a value of the wrong form is said to be not.
Text FormOf(ValueKind kind) {
  switch (kind) {
    case ValueKind::Double: return G("不是数字");
    case ValueKind::Int: return G("不是整数");
    case ValueKind::Bytes: return G("不是字节数组（如 00 F0 3F）");
    default: return G("不是有效的值");
  }
}

constexpr int kShownMs = 5000;

}  // namespace

CustomSearch::CustomSearch(StatusService& status, RestoreBook& restores, TargetSource target, Text ready)
    : status_(status), restores_(restores), target_(std::move(target)), ready_(std::move(ready)) {}

// Empty before a successful search. Once Count() exceeds kShownRows, the text also says how many
// rows the list shows.
Text CustomSearch::FoundText() const {
  if (!searched_) return {};
  Text text = G("找到 ") + Number(Count()) + G(" 处");
  if (Count() > kShownRows) text += G("，列出前 ") + Number(kShownRows) + G(" 处");
  return text;
}

// Rows past Count() are never locked. The lookup is by address, so a lock follows its address
// through narrowing and undo.
bool CustomSearch::Locked(size_t row) const {
  return row < Count() && locks_.IsLocked(history_.Current().addresses[row]);
}

// Every change of the current hits drops the values cached for Cell, then notifies the view.
void CustomSearch::HitsChanged() {
  ForgetReadValues();
  if (onHitsChanged) onHitsChanged();
}

void CustomSearch::ShowFound(const Text& what) {
  status_.Show(kShownMs, G(" 提示：") + what + G(" ━ ") + FoundText(), ready_);
}

void CustomSearch::ShowLocked() {
  status_.Show(kShownMs, G(" 提示：已锁定 ") + Number(locks_.Count()) + G(" 处"), ready_);
}

void CustomSearch::RefuseWhileScanning() {
  status_.Show(-1, G(" 提示：正在搜索内存，请稍候再试。"));
}

void CustomSearch::OnSearchClicked(const Text& value, const Text& valueType) {
  if (scanning_) return RefuseWhileScanning();
  if (Blank(value)) return;
  const std::optional<ValueKind> kind = ValueKindOfType(valueType);
  if (!kind) return;
  if (!WellFormedValue(*kind, value)) {
    status_.Show(kShownMs, G(" 提示：搜索值") + FormOf(*kind) + G("，未搜索 ━ ") + value, ready_);
    return;
  }
  status_.Show(-1, G(" 提示：搜索中 ━ ") + value);
  FirstSearchOutcome found;
  {
    const FlagScope scanning(scanning_);
    const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(target_());
    found = FirstSearch(*process, *kind, value, searchOptions);
  }
  // Only the last branch replaces the history with found.hits and sets searched_.
  if (found.noProcess) {
    status_.Show(kShownMs, G(" 提示：游戏没有运行，未搜索 ━ ") + value, ready_);
  } else if (found.reloaded) {
    status_.Show(kShownMs, G(" 提示：游戏已刷新或重启，搜索结果已清除。"), ready_);
  } else if (found.badValue) {
    status_.Show(kShownMs, G(" 提示：搜索值") + FormOf(*kind) + G("，未搜索 ━ ") + value, ready_);
  } else if (found.tooCommon) {
    // Nothing is kept, so the hits of an earlier search stay as they were.
    status_.Show(kShownMs, G(" 提示：") + value + G(" 太常见，无法搜索，请换一个更少见的数值。"), ready_);
  } else {
    history_.Start(std::move(found.hits));
    searched_ = true;
    HitsChanged();
    ShowFound(G("搜索完成"));
  }
}

void CustomSearch::OnNarrowClicked(const Text& value, int narrowing) {
  if (scanning_) return RefuseWhileScanning();
  // Stale hits are discarded inside HitsStillValid, which also shows the status itself.
  if (!HitsStillValid()) return;
  if (!searched_ || !HasHits()) {
    status_.Show(kShownMs, G(" 提示：请先搜索，再在结果中再次搜索。"), ready_);
    return;
  }
  // The int must name a Narrowing from 0 up to Decreased; any other value is ignored.
  if (narrowing < 0 || narrowing > static_cast<int>(Narrowing::Decreased)) return;
  const auto how = static_cast<Narrowing>(narrowing);
  const ValueKind kind = history_.Current().kind;
  if ((how == Narrowing::Increased || how == Narrowing::Decreased) &&
      (kind == ValueKind::Text || kind == ValueKind::Bytes)) {
    status_.Show(kShownMs, G(" 提示：文本型和字节数组没有大小，不能按增加或减少搜索。"), ready_);
    return;
  }
  if (how == Narrowing::Equals && Blank(value)) return;
  // Narrowing works on a copy, so a refused narrowing leaves the current hits unchanged. The
  // copy's recorded process is opened, not the current target.
  HitList narrowed = history_.Current();
  NarrowOutcome outcome;
  {
    const FlagScope scanning(scanning_);
    const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(narrowed.process);
    outcome = Narrow(*process, narrowed, how, value);
  }
  switch (outcome.refused) {
    case HitRefusal::None: break;
    case HitRefusal::BadValue:
      status_.Show(kShownMs, G(" 提示：搜索值") + FormOf(kind) + G("，未搜索 ━ ") + value, ready_);
      return;
    case HitRefusal::NoOrder:
      status_.Show(kShownMs, G(" 提示：文本型和字节数组没有大小，不能按增加或减少搜索。"), ready_);
      return;
    // Refusals other than the two above, such as NoProcess, drop hits and locks through Discard.
    default:
      Discard();
      return;
  }
  history_.Push(std::move(narrowed));
  HitsChanged();
  ShowFound(G("再次搜索完成"));
}

void CustomSearch::OnUndoClicked() {
  if (scanning_) return RefuseWhileScanning();
  if (!history_.Undo()) {
    status_.Show(kShownMs, G(" 提示：没有可以撤销的搜索。"), ready_);
    return;
  }
  HitsChanged();
  ShowFound(G("已撤销搜索"));
}

void CustomSearch::OnLockToggled(size_t row) {
  if (scanning_) return RefuseWhileScanning();
  if (row >= ShownRows() || !HitsStillValid()) return;
  const HitList& hits = history_.Current();
  const uint64_t address = hits.addresses[row];
  if (locks_.IsLocked(address)) {
    locks_.Unlock(address);
  } else {
    const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(hits.process);
    // The lock keeps the value read now, together with the hits' process and generation, which tie
    // it to this client.
    const std::vector<std::optional<std::string>> value = ReadHitValues(*process, hits, row, 1);
    if (value.empty() || !value[0]) {
      status_.Show(kShownMs, G(" 提示：读不到这一处的值，未锁定。"), ready_);
      return;
    }
    locks_.Lock(hits.process, hits.generation, address, *value[0]);
  }
  ShowLocked();
}

void CustomSearch::OnTimer() {
  if (scanning_) return;
  if (locks_.Count() > 0) {
    const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(target_());
    locks_.RewriteIn(*process);  // clears the locks once the client is another
  }
  if (HasHits()) HitsStillValid();
}

bool CustomSearch::HitsStillValid() {
  if (!HasHits()) return true;
  const HitList& hits = history_.Current();
  // Hits stay valid only while both the client generation and the target process match those
  // recorded with them.
  if (hits.generation == ClientGeneration() && hits.process == target_()) return true;
  Discard();
  return false;
}

void CustomSearch::ModifyAtHits(const Text& search, const Text& replace, const std::vector<size_t>& rows) {
  if (scanning_) return RefuseWhileScanning();
  if (!HitsStillValid()) return;
  const HitList& hits = history_.Current();
  std::vector<size_t> selected;
  // Selected rows beyond the shown ones are dropped. With none left, the selection passed is
  // nullptr and every hit is written, so the name counts all hits.
  for (const size_t row : rows) {
    if (row < ShownRows()) selected.push_back(row);
  }
  const size_t places = selected.empty() ? hits.Count() : selected.size();
  const Text name = (Blank(search) ? G("搜索结果") : search) + G(" 改成 ") + replace + G("（") + Number(places) +
                    G(" 处）");
  if (replace.empty() || !WellFormedValue(hits.kind, replace)) {
    status_.Show(kShownMs, G(" 提示：替换值") + FormOf(hits.kind) + G("，未修改 ━ ") + name, ready_);
    return;
  }
  status_.Show(-1, G(" 提示：修改中 ━ ") + name);
  // As in a text modification, the row and its list exist before writing, so WriteAtHits records
  // into them. A refused or empty write deletes the row again.
  const RestoreRowId row = restores_.AppendRow();
  const std::shared_ptr<AddressList> list = restores_.AddList(name, row, hits.kind);
  restores_.SetSearches(row, name + "-");
  const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(hits.process);
  const HitWriteOutcome written = WriteAtHits(*process, hits, replace, *list, selected.empty() ? nullptr : &selected);
  restores_.SetName(row, name);
  restores_.FinishApplying(row);
  if (written.refused != HitRefusal::None || written.written == 0) {
    restores_.DeleteRow(row);
    // A missing process, another process or an earlier generation means the hits are stale. Any
    // other failure means nothing matched at the chosen hits.
    if (written.refused == HitRefusal::NoProcess || written.refused == HitRefusal::OtherProcess ||
        written.refused == HitRefusal::EarlierGeneration) {
      Discard();
    } else {
      status_.Show(kShownMs, G(" 提示：没有找到要修改的数据 ━ ") + name, ready_);
    }
    return;
  }
  ForgetReadValues();
  status_.Show(kShownMs, G(" 提示：修改完成 ━ ") + name, ready_);
}

void CustomSearch::Discard() {
  // The status is shown only when something was cleared, so discarding an empty search stays
  // silent.
  const bool had = searched_ || locks_.Count() > 0;
  history_.Clear();
  locks_.Clear();
  searched_ = false;
  HitsChanged();
  if (had) status_.Show(kShownMs, G(" 提示：游戏已刷新或重启，搜索结果已清除。"), ready_);
}

void CustomSearch::ForgetReadValues() {
  readValid_ = false;
  readValues_.clear();
}

Text CustomSearch::Cell(size_t row, int column, size_t firstVisible, size_t visibleCount) {
  if (row >= ShownRows()) return {};
  const HitList& hits = history_.Current();
  if (column == 0) return AddressText(hits.addresses[row]);
  if (column == 2) return ValueToText(hits.kind, hits.PreviousAt(row));
  if (column != 1) return {};
  // Reads again only for a row outside the cached batch. A row in view starts a batch at
  // firstVisible of visibleCount rows, capped at ShownRows. A row out of view is read alone. For
  // example, with rows 20 to 39 visible, Cell(25) reads rows 20 to 39 once and Cell(26) uses the
  // cache.
  if (!readValid_ || row < readFirst_ || row >= readFirst_ + readValues_.size()) {
    const bool inView = row >= firstVisible && row < firstVisible + visibleCount;
    readFirst_ = inView ? firstVisible : row;
    const size_t count = std::min(inView ? visibleCount : 1, ShownRows() - readFirst_);
    lastReadCount_ = count;
    ++valueReads_;
    // Hits of an earlier client are not read: what their addresses hold now is another game's.
    if (hits.generation == ClientGeneration()) {
      const std::unique_ptr<ProcessAccess> process = OpenProcessAccess(hits.process);
      readValues_ = ReadHitValues(*process, hits, readFirst_, count);
    } else {
      readValues_.assign(count, std::nullopt);
    }
    readValid_ = true;
  }
  const size_t at = row - readFirst_;
  if (at >= readValues_.size() || !readValues_[at]) return "??";
  return ValueToText(hits.kind, *readValues_[at]);
}

/*
 * Turns the custom window's clicks into memory changes. While the narrowing search has hits,
 * OnModifyClicked hands the work to it. Otherwise it checks both values, runs
 * ProcessMemory::SearchAndReplace against the target and reports the outcome in the status line.
 * Only text modifications get a restore row in the window's own RestoreBook. The other kinds
 * refill one address list each. A double-click on a selected row restores it and then deletes the
 * row, whatever the outcome. One modifier is registered through a function-local static pointer.
 */
#include "engine/custom_modification.h"

#include "engine/find_all.h"

namespace {

Text G(const char* utf8) { return Utf8ToGbk(utf8); }

CustomModifier*& Registered() {
  static CustomModifier* modifier = nullptr;
  return modifier;
}

// True for an empty text as well as for one of spaces only, since find_first_not_of then returns
// npos.
bool BlankOrEmpty(const Text& text) { return text.find_first_not_of(' ') == Text::npos; }

}  // namespace

const Text& CustomReadyText() {
  static const Text text = G(" 提示：已就绪。");
  return text;
}

CustomModifier::CustomModifier(ModificationView& view, ProcessMemory& engine,
                               TargetSource target)
    : view_(view),
      engine_(engine),
      target_(std::move(target)),
      status_(view),
      restores_(view),
      search_(status_, restores_, target_, CustomReadyText()) {}

void CustomModifier::OnModifyClicked(const Text& search, const Text& replace, const Text& valueType,
                                     const std::vector<size_t>& rows) {
  if (search_.HasHits()) {
    search_.ModifyAtHits(search, replace, rows);
    return;
  }
  if (BlankOrEmpty(search)) return;
  const Text change = search + G(" 改成 ") + replace;
  const std::optional<ValueKind> kind = ValueKindOfType(valueType);
  // A value of the wrong form would be searched or written as bytes the user never meant
  // (a double without a number is eight zero bytes, found everywhere): nothing is done.
  if (kind && (!WellFormedValue(*kind, search) || !WellFormedValue(*kind, replace))) {
    // When both values are malformed, the search value is the one named, because it is tested
    // first.
    const Text which = WellFormedValue(*kind, search) ? G("替换值") : G("搜索值");
    const Text form = *kind == ValueKind::Double ? G("不是数字")
                      : *kind == ValueKind::Int  ? G("不是整数")
                                                 : G("不是字节数组（如 00 F0 3F）");
    status_.Show(5000, G(" 提示：") + which + form + G("，未修改 ━ ") + change, CustomReadyText());
    return;
  }
  status_.Show(-1, G(" 提示：修改中 ━ ") + change);
  ReplaceOutcome replaced;
  if (kind == ValueKind::Text) {
    // Also sees a modification still scanning (this window has no busy flag): its list is
    // added before its scan starts.
    if (restores_.HasTag(search)) {
      view_.ShowMessageBox(G("先前修改过的和现在修改的有冲突哦，请还原后重试。"), G("信息："));
      status_.SetDirectly(CustomReadyText());
      return;
    }
    // The row and its list, tagged by the search text, are added before writing, so that
    // SearchAndReplace records each changed address where the row can restore it. The row's name
    // is set only after the search returns.
    const RestoreRowId row = restores_.AppendRow();
    const std::shared_ptr<AddressList> list = restores_.AddList(search, row);
    restores_.SetSearches(row, search + "-");
    replaced = engine_.SearchAndReplace(ValueKind::Text, target_(), search, replace, *list);
    restores_.SetName(row, change);
    restores_.FinishApplying(row);
  } else if (kind == ValueKind::Bytes || kind == ValueKind::Double || kind == ValueKind::Int) {
    // The byte-array, double and int kinds each reuse one window-level list, cleared first, so it
    // holds only this modification's addresses. No restore row is made for them.
    AddressList& list = kind == ValueKind::Bytes ? bytesList_ : kind == ValueKind::Double ? doublesList_ : intsList_;
    list.Clear();
    replaced = engine_.SearchAndReplace(*kind, target_(), search, replace, list);
  }
  if (replaced.noProcess) {
    status_.Show(5000, G(" 提示：游戏没有运行，未修改 ━ ") + change, CustomReadyText());
  } else if (replaced.tooBroad) {
    status_.Show(5000, G(" 提示：搜索范围太广，只修改了找到的前") + MatchBoundText() + G("处 ━ ") + change,
                 CustomReadyText());
  } else {
    status_.Show(5000, G(" 提示：修改完成 ━ ") + change, CustomReadyText());
  }
}

void CustomModifier::OnRestoreListDoubleClick() {
  const std::optional<RestoreRow> row = restores_.SelectedRow();
  if (!row) return;
  status_.Show(-1, G(" 提示：还原中 ━ ") + row->name);
  // The row is deleted below in every case, so a row whose process has ended or changed is not
  // offered again.
  const WriteBackOutcome restored = restores_.RestoreLists(*row, engine_, target_()).outcome;
  if (restored == WriteBackOutcome::OtherProcess) {
    status_.Show(5000, G(" 提示：游戏已重新启动，无法还原，已从列表移除 ━ ") + row->name, CustomReadyText());
  } else if (restored == WriteBackOutcome::NoProcess) {
    status_.Show(5000, G(" 提示：游戏没有运行，无法还原，已从列表移除 ━ ") + row->name, CustomReadyText());
  } else {
    status_.Show(5000, G(" 提示：已还原 ━ ") + row->name, CustomReadyText());
  }
  restores_.DeleteRow(row->id);
}

void CustomModifier::DiscardRestoreState() {
  restores_.Discard();
  search_.Discard();
}

// Only stores the pointer. Passing nullptr makes TheCustomModifier return null until another
// modifier is set.
void SetCustomModifier(CustomModifier* modifier) { Registered() = modifier; }

CustomModifier* TheCustomModifier() { return Registered(); }

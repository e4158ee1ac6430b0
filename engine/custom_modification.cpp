#include "engine/custom_modification.h"

#include "engine/find_all.h"

namespace {

Text G(const char* utf8) { return Utf8ToGbk(utf8); }

CustomModifier*& Registered() {
  static CustomModifier* modifier = nullptr;
  return modifier;
}

bool BlankOrEmpty(const Text& text) { return text.find_first_not_of(' ') == Text::npos; }

}  // namespace

const Text& CustomReadyText() {
  static const Text text = G(" 提示：已就绪。");
  return text;
}

CustomModifier::CustomModifier(ModificationView& view, ProcessMemory& engine,
                               std::function<uint32_t()> targetProcessId)
    : view_(view),
      engine_(engine),
      targetProcessId_(std::move(targetProcessId)),
      status_(view),
      restores_(view) {}

void CustomModifier::OnModifyClicked(const Text& search, const Text& replace, const Text& valueType) {
  if (BlankOrEmpty(search)) return;
  const Text change = search + G(" 改成 ") + replace;
  status_.Show(-1, G(" 提示：修改中 ━ ") + change);
  const std::optional<ValueKind> kind = ValueKindOfType(valueType);
  ReplaceOutcome replaced;
  if (kind == ValueKind::Text) {
    // Also sees a modification still scanning (this window has no busy flag): its list is
    // added before its scan starts.
    if (restores_.HasTag(search)) {
      view_.ShowMessageBox(G("先前修改过的和现在修改的有冲突哦，请还原后重试。"), G("信息："));
      status_.SetDirectly(CustomReadyText());
      return;
    }
    const RestoreRowId row = restores_.AppendRow();
    const std::shared_ptr<AddressList> list = restores_.AddList(search, row);
    restores_.SetSearches(row, search + "-");
    replaced = engine_.SearchAndReplaceText(targetProcessId_(), search, replace, *list);
    restores_.SetName(row, change);
    restores_.FinishApplying(row);
  } else if (kind == ValueKind::Bytes || kind == ValueKind::Double) {
    AddressList& list = kind == ValueKind::Bytes ? bytesList_ : doublesList_;
    list.Clear();
    replaced = kind == ValueKind::Bytes
                   ? engine_.SearchAndReplaceBytes(targetProcessId_(), search, replace, list)
                   : engine_.SearchAndReplaceDouble(targetProcessId_(), search, replace, list);
  }
  if (replaced.tooBroad) {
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
  if (restores_.RestoreLists(*row, engine_, targetProcessId_()) == WriteBackOutcome::OtherProcess) {
    status_.Show(5000, G(" 提示：游戏已重新启动，无法还原，已从列表移除 ━ ") + row->name, CustomReadyText());
  } else {
    status_.Show(5000, G(" 提示：已还原 ━ ") + row->name, CustomReadyText());
  }
  restores_.DeleteRow(row->id);
}

void CustomModifier::DiscardRestoreState() { restores_.Discard(); }

void SetCustomModifier(CustomModifier* modifier) { Registered() = modifier; }

CustomModifier* TheCustomModifier() { return Registered(); }

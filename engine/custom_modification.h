// The custom modification window's logic: one hand-typed search/replace pair, with a
// restore state of its own (CustomAddressLists) that the main window never sees, and the
// window's narrowing search (CustomSearch), after which 修改 writes at its hits only.
//
// The state belongs to the window: it goes when the window closes, so a reopened window
// starts clean. DiscardRestoreState (after a crash repair or a refresh) discards it as it
// does the main window's, so rows recorded against the old client never write into the
// new one.
#pragma once
#include <cstdint>
#include <functional>

#include "engine/address_list.h"
#include "engine/custom_search.h"
#include "engine/modification_view.h"
#include "engine/process_memory.h"
#include "engine/restore_book.h"
#include "engine/status_service.h"

// The window's idle status text, " 提示：已就绪。".
const Text& CustomReadyText();

class CustomModifier {
 public:
  CustomModifier(ModificationView& view, ProcessMemory& engine, TargetSource target);
  CustomModifier(const CustomModifier&) = delete;
  CustomModifier& operator=(const CustomModifier&) = delete;

  // 按钮_修改 clicked with the texts of 编辑框_搜索, 编辑框_替换 and 组合框_类型. As in the
  // main window, a search that reached the bound is reported instead of "修改完成", and the
  // window's byte-array and double lists hold only the latest modification's addresses.
  // A double or byte-array value of the wrong form (value_encoding.h) changes nothing; the
  // status says which value and why.
  //
  // While the narrowing search has hits, the replacement (of the hits' kind) is written at
  // the hits instead, or at `rows` of the results list when some are selected, and every
  // kind gets a restore row (CustomSearch::ModifyAtHits).
  void OnModifyClicked(const Text& search, const Text& replace, const Text& valueType,
                       const std::vector<size_t>& rows = {});
  // Double-click on this window's 列表_还原列表. Addresses found in another process than
  // the target are not written, nor anything once the target has ended; the row goes and the status says so.
  void OnRestoreListDoubleClick();
  // Also clears the search's hits and locks: their addresses belong to the old game.
  void DiscardRestoreState();

  void ShowCustomStatus(int delayMs, const Text& text, const Text& revertText = {}) {
    status_.Show(delayMs, text, revertText);
  }

  const RestoreBook& Restores() const { return restores_; }
  const AddressList& BytesList() const { return bytesList_; }
  const AddressList& DoublesList() const { return doublesList_; }
  const AddressList& IntsList() const { return intsList_; }
  CustomSearch& Search() { return search_; }
  const CustomSearch& Search() const { return search_; }

 private:
  ModificationView& view_;
  ProcessMemory& engine_;
  TargetSource target_;
  StatusService status_;
  RestoreBook restores_;
  AddressList bytesList_;
  AddressList doublesList_;
  AddressList intsList_;
  CustomSearch search_;
};

// Registered by the custom modification window while it is open.
void SetCustomModifier(CustomModifier* modifier);
CustomModifier* TheCustomModifier();

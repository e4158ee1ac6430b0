// The custom modification window's logic: one hand-typed search/replace pair, with a
// restore state of its own (CustomAddressLists) that the main window never sees.
//
// The state belongs to the window: it goes when the window closes, so a reopened window
// starts clean. DiscardRestoreState (after a crash repair or a refresh) discards it as it
// does the main window's, so rows recorded against the old client never write into the
// new one.
#pragma once
#include <cstdint>
#include <functional>

#include "engine/address_list.h"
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
  void OnModifyClicked(const Text& search, const Text& replace, const Text& valueType);
  // Double-click on this window's 列表_还原列表. Addresses found in another process than
  // the target are not written, nor anything once the target has ended; the row goes and the status says so.
  void OnRestoreListDoubleClick();
  void DiscardRestoreState();

  void ShowCustomStatus(int delayMs, const Text& text, const Text& revertText = {}) {
    status_.Show(delayMs, text, revertText);
  }

  const RestoreBook& Restores() const { return restores_; }
  const AddressList& BytesList() const { return bytesList_; }
  const AddressList& DoublesList() const { return doublesList_; }

 private:
  ModificationView& view_;
  ProcessMemory& engine_;
  TargetSource target_;
  StatusService status_;
  RestoreBook restores_;
  AddressList bytesList_;
  AddressList doublesList_;
};

// Registered by the custom modification window while it is open.
void SetCustomModifier(CustomModifier* modifier);
CustomModifier* TheCustomModifier();

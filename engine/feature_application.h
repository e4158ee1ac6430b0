// Applying a feature to the game client and undoing text features: the main window's
// part of the memory engine. The window supplies a ModificationView over its status label,
// its restore list 列表_还原列表 and its message boxes; everything else lives here.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "catalogue/feature_row.h"
#include "engine/address_list.h"
#include "engine/modification_view.h"
#include "engine/pair_batch.h"
#include "engine/process_memory.h"
#include "engine/restore_book.h"
#include "engine/status_service.h"

// The main window's idle status text.
const Text& ReadyText();

// What one application did, pair by pair (for the command-line tool and tests).
struct PairOutcome {
  int pair = 0;              // 1 … 5
  size_t addresses = 0;      // addresses found and written
  bool tooBroad = false;     // its search stopped at kMaxMatchesPerSearch
  bool noProcess = false;    // the client had ended (or was never there): nothing done
};
struct ApplyOutcome {
  bool conflict = false;
  std::vector<PairOutcome> pairs;
  bool TooBroad() const;
  // Every pair met no client process: nothing was written anywhere.
  bool NoProcess() const;
};

// The bound on one search's matches as the status texts write it ("100万").
Text MatchBoundText();

class MainModifier {
 public:
  // target names the client process when a pair is applied or a row restored: only that
  // very process is searched and written, never another that got its id later.
  MainModifier(ModificationView& view, ProcessMemory& engine, TargetSource target);
  MainModifier(const MainModifier&) = delete;
  MainModifier& operator=(const MainModifier&) = delete;

  // Double-click on 列表_功能列表: selectedIndex is the selection (-1 for none), itemCount
  // the list's item count (its last item is the count row), itemValue the selected item's
  // 1-based row position and activeRows the rows it indexes (copied before use).
  void OnFeatureListDoubleClick(int selectedIndex, int itemCount, int itemValue,
                                const std::vector<FeatureRow>& activeRows);
  // Applies rows[index - 1]. The caller has set ApplyBusy; it is cleared here. An index
  // outside the rows changes nothing. A pair whose search reached the bound writes only the
  // first matches, and the final status says the search was too broad instead of done.
  // 列表框_字节数组 and 列表框_双浮点数, which nothing reads, hold only the addresses of
  // the latest byte-array or double application, so that repeated broad applications
  // cannot pile up without end.
  ApplyOutcome ApplyFeature(int index, const std::vector<FeatureRow>& rows);
  // Double-click on 列表_还原列表. There is no ApplyBusy test; a row whose application is
  // still running is refused. Addresses found in another process than the one now behind
  // TargetProcessId (the client was restarted) are not written; the row goes all the same
  // and the status says why.
  void OnRestoreListDoubleClick();
  // After crash repair or refresh: the client's memory was rebuilt, nothing is left to
  // restore. An application still running, of any type, stops before its next pair.
  void DiscardRestoreState();

  void ShowStatus(int delayMs, const Text& text, const Text& revertText = {}) {
    status_.Show(delayMs, text, revertText);
  }
  // The pairs of a row are searched in one pass over the client (pair_batch.h); pair by
  // pair, each a scan of its own, is the reference the benchmarks compare with.
  void SetPairByPair(bool pairByPair) { pairByPair_ = pairByPair; }
  void SetScanOptions(const ScanOptions& options) { scanOptions_ = options; }

  bool ApplyBusy() const { return applyBusy_; }
  void SetApplyBusy(bool busy) { applyBusy_ = busy; }

  const RestoreBook& Restores() const { return restores_; }
  const AddressList& BytesList() const { return bytesList_; }      // 列表框_字节数组
  const AddressList& DoublesList() const { return doublesList_; }  // 列表框_双浮点数

 private:
  class RowApplication;

  ModificationView& view_;
  ProcessMemory& engine_;
  TargetSource target_;
  StatusService status_;
  RestoreBook restores_;
  AddressList bytesList_;
  AddressList doublesList_;
  bool applyBusy_ = false;
  uint64_t discards_ = 0;  // DiscardRestoreState calls so far
  bool pairByPair_ = false;
  ScanOptions scanOptions_;
};

// Column 1 of a text feature's restore row after pair k: 搜索1 + "-" for k = 1, otherwise
// 搜索1 … 搜索k joined by "-" (empty ones included).
Text RestoreSearchesAfterPair(const FeatureRow& row, int k);

// The program's main modifier, registered by the main window while it exists. The
// routines below reach it; each does nothing while none is registered.
void SetMainModifier(MainModifier* modifier);
MainModifier* TheMainModifier();
void ShowStatus(int delayMs, const Text& text, const Text& revertText = {});
// Discards the restore state of the main window and of the custom modification window:
// the recorded addresses no longer describe the client's memory, and neither window may
// write them into the new client.
void DiscardRestoreState();

// Applying a feature to the game client and undoing text features: the main window's
// part of the memory engine. The window supplies a ModificationView over its status label,
// its restore list 列表_还原列表 and its message boxes; everything else lives here.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "catalogue/feature_row.h"
#include "engine/address_list.h"
#include "engine/kept_places.h"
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
  bool cannotApply = false;  // the row was flagged: nothing was searched or written
  std::vector<PairOutcome> pairs;
  bool TooBroad() const;
  size_t Addresses() const;  // written by all its pairs together
  // Searched in a running client and found nowhere: nothing was written.
  bool NothingFound() const { return !pairs.empty() && !NoProcess() && Addresses() == 0; }
  // Every pair met no client process: nothing was written anywhere.
  bool NoProcess() const;
};

// The status shown, instead of applying, for a row flagged cannotApply (a favourite saved
// incomplete), for kCannotApplyShownMs before ReadyText comes back.
Text CannotApplyStatus(const Text& name);
constexpr int kCannotApplyShownMs = 10000;
// The status of an application that found none of its search values.
Text NothingFoundStatus(const Text& name);
// The status of a restore: how many places went back, how many the game had changed since.
Text RestoredStatus(const Text& name, const RestoreTally& tally);

// A favourite kept on: the key it is kept under (its record id) and its row.
struct KeptRow {
  int32_t key = 0;
  FeatureRow row;
};

// What applying every favourite did: one entry per favourite the run reached, in order.
struct FavouriteOutcome {
  Text name;
  bool skipped = false;     // a text feature in conflict with an earlier modification, or incomplete
  bool incomplete = false;  // saved incomplete (cannotApply): never searched nor written
  ApplyOutcome outcome;
};
struct ApplyAllOutcome {
  std::vector<FavouriteOutcome> favourites;
  // A discard (refresh, crash repair), a new client or the program's close stopped the run
  // before its end.
  bool stopped = false;
  size_t Applied() const;
  size_t Skipped() const;
};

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
  // outside the rows changes nothing; a row flagged cannotApply writes nothing and the
  // status says why. A pair whose search reached the bound writes only the
  // first matches, and the final status says the search was too broad instead of done.
  // 列表框_字节数组 and 列表框_双浮点数, which nothing reads, hold only the addresses of
  // the latest byte-array or double application, so that repeated broad applications
  // cannot pile up without end.
  ApplyOutcome ApplyFeature(int index, const std::vector<FeatureRow>& rows);
  // "全部修改": applies every row in order as ApplyFeature would one by one, all their pairs
  // found in one pass over the client. A text row in conflict with an earlier modification
  // (an earlier row of the same run included) is skipped without a message box; the final
  // status names the skipped ones. The run stops before the next pair after a discard, a
  // change of the client process or StopApplying. No rows: the status says so. The caller
  // has set ApplyBusy; it is cleared here.
  ApplyAllOutcome ApplyAllFeatures(const std::vector<FeatureRow>& rows);
  // A kept pass: every row applied in one pass over the client as "全部修改" does, but with
  // no conflict test and no restore row: what each writes is gathered under its key, over
  // all passes, until ReleaseKept or a discard. The status names the favourites written and
  // those nothing was found for (nor is held from an earlier pass); a pass that did neither
  // leaves it alone. The caller has set ApplyBusy; it is cleared here.
  ApplyAllOutcome KeepPass(const std::vector<KeptRow>& rows);
  // A kept favourite turned off: writes back the original bytes where its replacements still
  // stand (refused for another process than the one written) and says so in the status.
  RestoreTally ReleaseKept(int32_t key, const Text& name);
  // Forgets what a kept favourite wrote, writing nothing (the favourite was removed).
  void ForgetKept(int32_t key) { kept_.erase(key); }
  size_t KeptPlacesOf(int32_t key) const;
  // The program is closing: a running application stops before its next pair.
  void StopApplying() { stopRequested_ = true; }
  // Double-click on 列表_还原列表. There is no ApplyBusy test; a row whose application is
  // still running is refused. Addresses found in another process than the one now behind
  // TargetProcessId (the client was restarted) are not written; the row goes all the same
  // and the status says why.
  void OnRestoreListDoubleClick();
  // After crash repair or refresh: the client's memory was rebuilt, nothing is left to
  // restore. Begins a new client generation: an application still running, of any type,
  // stops before its next pair and writes nothing more.
  void DiscardRestoreState();

  void ShowStatus(int delayMs, const Text& text, const Text& revertText = {}) {
    status_.Show(delayMs, text, revertText);
  }
  // The pairs of a row are searched in one pass over the client (pair_batch.h); pair by
  // pair, each a scan of its own, is the reference the benchmarks compare with.
  void SetPairByPair(bool pairByPair) { pairByPair_ = pairByPair; }
  void SetScanOptions(const ScanOptions& options) { scanOptions_ = options; }
  // How an application opens the client for its search (OpenProcessAccess unless set).
  using ProcessOpener = std::function<std::unique_ptr<ProcessAccess>(const ProcessIdentity& target)>;
  void SetProcessOpener(ProcessOpener opener) { openProcess_ = std::move(opener); }

  bool ApplyBusy() const { return applyBusy_; }
  void SetApplyBusy(bool busy) { applyBusy_ = busy; }

  const RestoreBook& Restores() const { return restores_; }
  const AddressList& BytesList() const { return bytesList_; }      // 列表框_字节数组
  const AddressList& DoublesList() const { return doublesList_; }  // 列表框_双浮点数

 private:
  class Application;
  enum class RowEnd { Done, Stopped };
  bool Conflicts(const FeatureRow& row) const;
  // The pairs of rows[index] through the application; Stopped when a discard or a stop came
  // before its last pair.
  RowEnd ApplyRow(const FeatureRow& row, size_t index, Application& application, ApplyOutcome& outcome);

  ModificationView& view_;
  ProcessMemory& engine_;
  TargetSource target_;
  StatusService status_;
  RestoreBook restores_;
  AddressList bytesList_;
  AddressList doublesList_;
  bool applyBusy_ = false;
  bool stopRequested_ = false;
  std::map<int32_t, KeptPlaces> kept_;
  bool pairByPair_ = false;
  ScanOptions scanOptions_;
  ProcessOpener openProcess_ = [](const ProcessIdentity& target) { return OpenProcessAccess(target); };
};

// Column 1 of a text feature's restore row after pair k: 搜索1 + "-" for k = 1, otherwise
// 搜索1 … 搜索k joined by "-" (empty ones included).
Text RestoreSearchesAfterPair(const FeatureRow& row, int k);

// The program's main modifier, registered by the main window while it exists. The
// routines below reach it; each does nothing while none is registered.
void SetMainModifier(MainModifier* modifier);
MainModifier* TheMainModifier();
void ShowStatus(int delayMs, const Text& text, const Text& revertText = {});

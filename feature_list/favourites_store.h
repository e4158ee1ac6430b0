// The favourites: FavouriteRows, the list 列表_收藏功能列表 and the file, kept in the same
// order. The window forwards its events here.
//
// How it works: the load reads the file on its own thread, takes the whole catalogue
// (favourite_match.h: a record gives back the whole texts of the row it was saved from)
// and hands both to the GUI thread through the post hook; only the GUI thread touches the
// rows and the list.
// Adds, removals and applies asked for before that run after it, in the order asked.
// Every operation opens the file, changes it so that a crash leaves it whole, and
// closes it; when the file cannot be used the operation changes nothing and a message
// box (title "信息：") says why. After a load that could not read the file, the next add
// reads it again first, so that FavouriteRows keeps the file's order. An add or removal
// asked for while another waits for the file's lock (window messages are handled there)
// is refused, and the status says so.
#pragma once
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "catalogue/feature_row.h"
#include "feature_list/favourites_database.h"
#include "support/wingui/list_view.h"
#include "support/text.h"

struct FavouritesHooks {
  std::function<void(const Text& message, const Text& title)> messageBox;
  // ShowStatus: `text` now, ReadyText back after `revertAfterMs`.
  std::function<void(const Text& text, int revertAfterMs)> showStatus;
  // Pops up 收藏列表菜单 (its one item "移出") at the mouse cursor.
  std::function<void()> popupRemoveMenu;
  // Run between tries while adding or removing waits (up to 3 s) for another program's
  // lock of the file: the window keeps painting there.
  std::function<void()> whileLockWait;
  // The list's items were made anew (the load) or one was added: check boxes and the like
  // are to be put back.
  std::function<void()> listRefilled;
  // A favourite was removed from the file; its record id.
  std::function<void(int32_t id)> removed;
};

// Title of the message boxes: "信息：" (GBK).
const Text& InformationTitle();

// Writes EmptyFavouritesTemplate to `path` when no file is there (an existing file is
// never touched).
FavouritesStatus EnsureFavouritesFile(const FilePath& path);

class FavouritesStore {
 public:
  using ApplyFn = std::function<void(int position, std::vector<FeatureRow> rows)>;
  // Hands a task to the GUI thread and returns at once; called on the loader thread.
  using PostToGui = std::function<void(std::function<void()>)>;
  static constexpr int kInstructionsShownMs = 10000;

  // `list` is 列表_收藏功能列表; it must outlive the store. Without `postToGui` there is
  // no load (see StartLoad).
  FavouritesStore(FilePath path, ListView& list, PostToGui postToGui, FavouritesHooks hooks);
  ~FavouritesStore();  // waits for the loader thread
  FavouritesStore(const FavouritesStore&) = delete;
  FavouritesStore& operator=(const FavouritesStore&) = delete;

  // LoadFavourites on its own thread; returns at once. False, starting nothing, without
  // a post hook (the rows would be handed over on the wrong thread) or when a load was
  // started already.
  bool StartLoad();
  bool Loaded() const;
  // The favourites as the list shows them and a double-click applies them: each record
  // matched to its catalogue row (whole texts), or as stored; a row that must not be
  // applied has cannotApply set. The file keeps the records as they were written.
  const std::vector<FeatureRow>& FavouriteRows() const;
  // The record id of each favourite, in the same order: it stays with the favourite for good.
  const std::vector<int32_t>& FavouriteIds() const;
  // The records as the file holds them (texts cut to the field widths), in the same order.
  const std::vector<FeatureRow>& FavouriteRecords() const;
  // The load read the file (the rows are the file's).
  bool FileRead() const;
  // The file was read and found sound: every favourite it holds is among the rows. A
  // damaged file is read only as far as its records are whole.
  bool FileReadWhole() const;

  // "收藏": stores a copy of `source` (cut to the field widths) at the end.
  void AddFavourite(const FeatureRow& source);
  // "移出": deletes the selected favourite.
  void RemoveFavourite();
  // Double-click: `apply` gets the selected favourite's 1-based position and a copy of
  // FavouriteRows (it checks and sets ApplyBusy itself).
  void ApplySelected(ApplyFn apply);

  // "全部修改": `apply` gets a copy of the favourites that take part, in list order.
  using ApplyAllFn = std::function<void(std::vector<FeatureRow> rows)>;
  void ApplyAll(ApplyAllFn apply);

  // Events of the list view.
  void OnCurrentItemChanged() { ShowSelectedInstructions(); }
  void OnItemClicked() { ShowSelectedInstructions(); }
  void OnItemRightClicked();

 private:
  struct State;
  void ShowSelectedInstructions();
  void RunAfterLoad(std::function<void()> operation);

  std::shared_ptr<State> state_;
  PostToGui postToGui_;
  std::atomic<bool> stopLoad_{false};  // set when the store goes before its load ended
  std::thread loader_;
};

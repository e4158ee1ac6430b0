#include "feature_list/favourites_store.h"

#include <string>

#include "catalogue/whole_catalogue.h"
#include "feature_list/favourite_match.h"
#include "support/flag_scope.h"

namespace {

Text G(const char* utf8) { return Utf8ToGbk(utf8); }

Text FaultText(FavouritesFault fault) {
  switch (fault) {
    case FavouritesFault::kNone: break;
    case FavouritesFault::kShort: return G("文件不完整");
    case FavouritesFault::kMagic: return G("不是收藏文件");
    case FavouritesFault::kLayout: return G("记录格式不符");
    case FavouritesFault::kNegativeCount: return G("记录数为负");
    case FavouritesFault::kCountBeyondEnd: return G("记录数超出了文件长度");
    case FavouritesFault::kTooMany:
      return G("记录数超过 ") + std::to_string(kFavouritesMaxRecords) + G(" 条");
  }
  return {};
}

// What the user is told when an operation could not be carried out.
Text FailureMessage(const Text& what, FavouritesStatus status, FavouritesFault fault,
                    const FilePath& path) {
  Text reason;
  switch (status) {
    case FavouritesStatus::kOk: break;
    case FavouritesStatus::kMissing: reason = G("找不到收藏文件 ") + path.Gbk() + G("。"); break;
    case FavouritesStatus::kLocked:
      reason = G("收藏文件被其他程序占用或不允许写入，请稍后再试。");
      break;
    case FavouritesStatus::kUnreadable: reason = G("无法打开或读取收藏文件 ") + path.Gbk() + G("。"); break;
    case FavouritesStatus::kUntrusted:
      reason = G("收藏文件已损坏（") + FaultText(fault) +
               G("），为保护已有的收藏，没有改动它。请修复或移走文件 ") + path.Gbk() + G("。");
      break;
    case FavouritesStatus::kWriteFailed: reason = G("写入收藏文件失败。"); break;
    case FavouritesStatus::kNoSuchRecord:
      reason = G("收藏文件中找不到这一条收藏，文件可能已被其他程序改动。");
      break;
    case FavouritesStatus::kFull:
      reason = G("收藏已达 ") + std::to_string(kFavouritesMaxRecords) + G(" 条，请先移出一些。");
      break;
  }
  return what + reason;
}

Text NothingChanged() { return G("\r\n收藏没有改变。"); }

// How long the refusal of a second add or removal stays in the status label.
constexpr int kBusyShownMs = 3000;

struct LoadResult {
  FavouritesStatus status = FavouritesStatus::kOk;
  FavouritesFault fault = FavouritesFault::kNone;
  std::vector<FeatureRow> records;  // as the file holds them
  std::vector<int32_t> ids;
  std::shared_ptr<const std::vector<FeatureRow>> catalogue;
};

// The live records of an open database, in file order, and their ids.
std::vector<FeatureRow> LiveRows(FavouritesDatabase& db, std::vector<int32_t>* ids = nullptr) {
  std::vector<FeatureRow> rows;
  for (int i = 1; i <= db.RecordCount(); ++i) {
    db.GoToRecord(i);
    if (db.CurrentId() <= 0) continue;
    rows.push_back(db.ReadRow());
    if (ids) ids->push_back(db.CurrentId());
  }
  return rows;
}

LoadResult ReadFavourites(const FilePath& path) {
  LoadResult result;
  FavouritesDatabase db;
  result.status = db.Open(path, /*forWriting=*/false);
  if (result.status != FavouritesStatus::kOk) return result;
  result.fault = db.Fault();
  result.records = LiveRows(db, &result.ids);
  return result;
}

}  // namespace

const Text& InformationTitle() {
  static const Text title = G("信息：");
  return title;
}

FavouritesStatus EnsureFavouritesFile(const FilePath& path) {
  switch (CreateFileIfMissing(path, EmptyFavouritesTemplate())) {
    case FileAccess::kOk: return FavouritesStatus::kOk;
    case FileAccess::kMissing: return FavouritesStatus::kMissing;
    case FileAccess::kLocked: return FavouritesStatus::kLocked;
    case FileAccess::kFailed: break;
  }
  return FavouritesStatus::kWriteFailed;
}

// Everything the GUI thread works on. The loader's hand-over holds it weakly, so a
// store destroyed before the GUI thread ran the hand-over is simply not filled.
struct FavouritesStore::State {
  FilePath path;
  ListView& list;
  FavouritesHooks hooks;
  std::vector<FeatureRow> rows;     // FavouriteRows: the records matched to the catalogue
  std::vector<FeatureRow> records;  // what the file holds, in the same order
  std::vector<int32_t> ids;          // their record ids
  // The whole catalogue, whatever the feature list shows; set by the load.
  std::shared_ptr<const std::vector<FeatureRow>> catalogue;
  bool loaded = false;
  bool fileRead = false;  // the load read the file; until then rows are not its order
  bool fileWhole = false;  // and found it sound
  std::deque<std::function<void()>> waiting;  // operations asked for before the load ended
  // An add or a removal waits for the file's lock handling window messages: a second one
  // arriving there would work on the selection and the rows the first is about to change
  // (a second 移出 of the same item would remove the next one, or read past the end).
  bool changing = false;

  State(FilePath p, ListView& l, FavouritesHooks h) : path(std::move(p)), list(l), hooks(std::move(h)) {}

  const std::vector<FeatureRow>& Catalogue() const {
    static const std::vector<FeatureRow> kNone;
    return catalogue ? *catalogue : kNone;
  }

  void Show(std::vector<FeatureRow> fresh, std::vector<int32_t> freshIds) {
    records = std::move(fresh);
    ids = std::move(freshIds);
    rows = MatchFavourites(records, Catalogue());
    list.DeleteAllItems();
    for (const FeatureRow& row : rows) list.AppendItem(row.功能名称, 0);
    if (hooks.listRefilled) hooks.listRefilled();
  }

  void Tell(const Text& message) {
    if (hooks.messageBox) hooks.messageBox(message, InformationTitle());
  }

  void Publish(LoadResult result) {
    catalogue = std::move(result.catalogue);
    // Known before the list is refilled: its hook may ask.
    fileRead = result.status == FavouritesStatus::kOk;
    fileWhole = fileRead && result.fault == FavouritesFault::kNone;
    Show(std::move(result.records), std::move(result.ids));
    loaded = true;
    if (result.status != FavouritesStatus::kOk) {
      Tell(FailureMessage(G("读取收藏失败："), result.status, result.fault, path));
    } else if (result.fault != FavouritesFault::kNone) {
      Tell(G("收藏文件已损坏（") + FaultText(result.fault) + G("），只读出了其中完整的 ") +
           std::to_string(rows.size()) + G(" 条收藏；修复或移走文件 ") + path.Gbk() +
           G(" 之前不能添加或移出收藏。"));
    }
    while (!waiting.empty()) {
      std::function<void()> operation = std::move(waiting.front());
      waiting.pop_front();
      operation();
    }
  }

  // True (and the user is told) while another add or removal waits for the file.
  bool RefusedWhileChanging() {
    if (!changing) return false;
    if (hooks.showStatus) hooks.showStatus(G("提示：上一个收藏操作正在等待收藏文件，请稍候再试。"), kBusyShownMs);
    return true;
  }

  void Add(const FeatureRow& source) {
    if (RefusedWhileChanging()) return;
    const FlagScope running(changing);  // an add or removal runs
    FavouritesDatabase db;
    db.betweenLockTries = hooks.whileLockWait;
    FavouritesStatus status = db.Open(path, /*forWriting=*/true);
    if (status == FavouritesStatus::kOk && !fileRead) {
      // The load could not read the file: read it now, in the same operation, so that
      // the new favourite lands after the ones the file holds, in rows as in the file.
      std::vector<int32_t> fileIds;
      std::vector<FeatureRow> fileRows = LiveRows(db, &fileIds);
      fileRead = true;
      fileWhole = db.Fault() == FavouritesFault::kNone;
      Show(std::move(fileRows), std::move(fileIds));
    }
    if (status == FavouritesStatus::kOk) status = db.AppendRecord(source);
    if (status != FavouritesStatus::kOk) {
      Tell(FailureMessage(G("收藏失败："), status, db.Fault(), path) + NothingChanged());
      return;
    }
    FeatureRow stored = db.ReadRow();  // exactly what the file holds, cut texts included
    const int32_t id = db.CurrentId();
    db.Close();
    FeatureRow matched = MatchFavourite(stored, Catalogue());
    list.AppendItem(matched.功能名称, 0);
    records.push_back(std::move(stored));
    rows.push_back(std::move(matched));
    ids.push_back(id);
    if (hooks.listRefilled) hooks.listRefilled();
  }

  void Remove() {
    const int selected = list.SelectedIndex();
    if (selected < 0 || selected >= static_cast<int>(rows.size())) return;
    if (RefusedWhileChanging()) return;
    const FlagScope running(changing);  // an add or removal runs
    FavouritesDatabase db;
    db.betweenLockTries = hooks.whileLockWait;
    FavouritesStatus status = db.Open(path, /*forWriting=*/true);
    if (status == FavouritesStatus::kOk && db.Fault() != FavouritesFault::kNone) {
      status = FavouritesStatus::kUntrusted;
    }
    if (status == FavouritesStatus::kOk) {
      // List item s is the file's live record s + 1; it must still be the favourite the
      // user sees, or another one would be deleted.
      status = FavouritesStatus::kNoSuchRecord;
      for (int i = 1, live = 0; i <= db.RecordCount(); ++i) {
        db.GoToRecord(i);
        if (db.CurrentId() <= 0 || ++live != selected + 1) continue;
        if (db.ReadRow() == records[selected]) {
          db.MarkDeleted();
          status = db.Purge();
        }
        break;
      }
    }
    if (status != FavouritesStatus::kOk) {
      Tell(FailureMessage(G("移出收藏失败："), status, db.Fault(), path) + NothingChanged());
      return;
    }
    db.Close();
    list.DeleteItem(selected);
    rows.erase(rows.begin() + selected);
    records.erase(records.begin() + selected);
    const int32_t id = ids[selected];
    ids.erase(ids.begin() + selected);
    if (hooks.removed) hooks.removed(id);
  }
};

FavouritesStore::FavouritesStore(FilePath path, ListView& list, PostToGui postToGui,
                                 FavouritesHooks hooks)
    : state_(std::make_shared<State>(std::move(path), list, std::move(hooks))),
      postToGui_(std::move(postToGui)) {}

FavouritesStore::~FavouritesStore() {
  stopLoad_ = true;
  if (loader_.joinable()) loader_.join();
}

bool FavouritesStore::StartLoad() {
  if (loader_.joinable() || !postToGui_) return false;  // one load per store
  std::weak_ptr<State> target = state_;
  FilePath path = state_->path;
  loader_ = std::thread([target, path, post = postToGui_, stop = &stopLoad_] {
    LoadResult result = ReadFavourites(path);
    // The records are matched against every catalogue row, not against the rows that
    // the feature list happens to show or that a catalogue run is still producing.
    result.catalogue = WholeCatalogue(stop);
    if (!result.catalogue) return;  // the store is going away
    post([target, result = std::move(result)]() mutable {
      if (std::shared_ptr<State> state = target.lock()) state->Publish(std::move(result));
    });
  });
  return true;
}

bool FavouritesStore::Loaded() const { return state_->loaded; }

const std::vector<FeatureRow>& FavouritesStore::FavouriteRows() const { return state_->rows; }

const std::vector<int32_t>& FavouritesStore::FavouriteIds() const { return state_->ids; }

const std::vector<FeatureRow>& FavouritesStore::FavouriteRecords() const { return state_->records; }

bool FavouritesStore::FileRead() const { return state_->fileRead; }

bool FavouritesStore::FileReadWhole() const { return state_->fileWhole; }

void FavouritesStore::RunAfterLoad(std::function<void()> operation) {
  if (state_->loaded) {
    operation();
  } else {
    state_->waiting.push_back(std::move(operation));
  }
}

void FavouritesStore::AddFavourite(const FeatureRow& source) {
  State* state = state_.get();
  RunAfterLoad([state, source] { state->Add(source); });
}

void FavouritesStore::RemoveFavourite() {
  State* state = state_.get();
  RunAfterLoad([state] { state->Remove(); });
}

void FavouritesStore::ApplySelected(ApplyFn apply) {
  State* state = state_.get();
  RunAfterLoad([state, apply = std::move(apply)] {
    const int selected = state->list.SelectedIndex();
    if (selected < 0 || selected >= static_cast<int>(state->rows.size()) || !apply) return;
    apply(selected + 1, state->rows);
  });
}

namespace {

// Whether a favourite is applied by "全部修改": every one, as the store holds it.
bool TakesPartInApplyAll(const FeatureRow&) { return true; }

}  // namespace

void FavouritesStore::ApplyAll(ApplyAllFn apply) {
  State* state = state_.get();
  RunAfterLoad([state, apply = std::move(apply)] {
    if (!apply) return;
    std::vector<FeatureRow> rows;
    for (const FeatureRow& row : state->rows) {
      if (TakesPartInApplyAll(row)) rows.push_back(row);
    }
    apply(std::move(rows));
  });
}

void FavouritesStore::ShowSelectedInstructions() {
  const int selected = state_->list.SelectedIndex();
  if (selected < 0 || selected >= static_cast<int>(state_->rows.size())) return;
  if (state_->hooks.showStatus) {
    state_->hooks.showStatus(state_->rows[selected].使用说明, kInstructionsShownMs);
  }
}

void FavouritesStore::OnItemRightClicked() {
  const int selected = state_->list.SelectedIndex();
  if (selected >= 0 && selected < static_cast<int>(state_->rows.size()) && state_->hooks.popupRemoveMenu) {
    state_->hooks.popupRemoveMenu();
  }
}

// quelmar-cli favourites FILE create|list [--json]|remove INDEX|add --feature NAME [CATEGORY [ENTRY]]
//
// Works on a favourites database file through the same store the main window uses:
// the file is loaded first, then the operation runs as the menu item would. Rows print
// as `quelmar-cli catalogue` prints them, as a double-click would apply them (the whole
// texts of the catalogue row a record was saved from), with one more field that marks a
// favourite that cannot be applied.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cli/catalogue_output.h"
#include "cli/cli_command.h"
#include "feature_list/favourites_store.h"
#include "feature_list/gui_task_queue.h"
#include "feature_list/memory_list_view.h"
#include "support/text.h"

namespace {

const char kUsage[] =
    "favourites FILE create|list [--json]|remove INDEX|add --feature NAME [CATEGORY [ENTRY]]";

// The store over a list in memory, loaded; messages go to stderr and count as failure.
class LoadedFavourites {
 public:
  explicit LoadedFavourites(const Text& path)
      : store_(path, list_, [this](std::function<void()> task) { queue_.Post(std::move(task)); },
               Hooks()) {
    loaded_ = store_.StartLoad() &&
              queue_.RunUntil([this] { return store_.Loaded(); }, std::chrono::seconds(kLoadSeconds));
    if (!loaded_) {
      std::fprintf(stderr, "quelmar-cli favourites: %s could not be read within %d s\n",
                   GbkToUtf8(path).c_str(), kLoadSeconds);
    }
  }
  FavouritesStore& store() { return store_; }
  MemoryListView& list() { return list_; }
  // The load ended and no message was shown.
  bool ready() const { return loaded_ && !failed_; }
  bool failed() const { return failed_; }

 private:
  static constexpr int kLoadSeconds = 60;

  FavouritesHooks Hooks() {
    FavouritesHooks hooks;
    hooks.messageBox = [this](const Text& message, const Text& title) {
      std::fprintf(stderr, "%s %s\n", GbkToUtf8(title).c_str(), GbkToUtf8(message).c_str());
      failed_ = true;
    };
    return hooks;
  }

  GuiTaskQueue queue_;
  MemoryListView list_;
  bool loaded_ = false;
  bool failed_ = false;
  FavouritesStore store_;
};

int Create(const Text& path) {
  FavouritesStatus status = EnsureFavouritesFile(path);
  if (status != FavouritesStatus::kOk) {
    std::fprintf(stderr, "quelmar-cli: cannot create %s\n", GbkToUtf8(path).c_str());
    return 1;
  }
  return 0;
}

int List(const Text& path, bool json) {
  LoadedFavourites favourites(path);
  PrintRows(favourites.store().FavouriteRows(), json, /*markCannotApply=*/true);
  return favourites.ready() ? 0 : 1;
}

// The catalogue row named NAME in the selection CATEGORY [ENTRY], stored as "收藏"
// stores it; prints the favourite as the list now holds it.
int Add(const Text& path, const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "--feature" || args.size() < 2 || args.size() > 4) {
    std::fprintf(stderr, "usage: quelmar-cli %s\n", kUsage);
    return 2;
  }
  FeatureRow source;
  std::string error;
  if (!SelectedRowNamed(args[1], std::vector<std::string>(args.begin() + 2, args.end()), source,
                        error)) {
    std::fprintf(stderr, "quelmar-cli favourites: %s\n", error.c_str());
    return 1;
  }
  LoadedFavourites favourites(path);
  if (!favourites.ready()) return 1;
  const std::vector<FeatureRow>& rows = favourites.store().FavouriteRows();
  const std::size_t before = rows.size();
  favourites.store().AddFavourite(source);
  if (favourites.failed()) return 1;
  if (rows.size() != before + 1) {
    std::fprintf(stderr, "quelmar-cli favourites: the favourite was not added\n");
    return 1;
  }
  PrintRows({rows.back()}, false, /*markCannotApply=*/true);
  return 0;
}

int Remove(const Text& path, const std::string& indexText) {
  char* end = nullptr;
  long index = std::strtol(indexText.c_str(), &end, 10);
  if (indexText.empty() || *end != '\0' || index < 0) {
    std::fprintf(stderr, "quelmar-cli: INDEX must be a number from 0\n");
    return 2;
  }
  LoadedFavourites favourites(path);
  if (!favourites.ready()) return 1;
  if (index >= favourites.list().ItemCount()) {
    std::fprintf(stderr, "quelmar-cli: no favourite %ld (there are %d)\n", index,
                 favourites.list().ItemCount());
    return 1;
  }
  favourites.list().Select(static_cast<int>(index));
  favourites.store().RemoveFavourite();
  return favourites.failed() ? 1 : 0;
}

int FavouritesCommand(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: quelmar-cli %s\n", kUsage);
    return 2;
  }
  const Text path = Utf8ToGbk(args[0]);
  const std::string& op = args[1];
  if (op == "create" && args.size() == 2) return Create(path);
  std::vector<std::string> rest(args.begin() + 2, args.end());
  if (op == "list" && (rest.empty() || (rest.size() == 1 && TakeJsonFlag(rest)))) {
    return List(path, args.size() == 3);
  }
  if (op == "add") return Add(path, rest);
  if (op == "remove" && args.size() == 3) return Remove(path, args[2]);
  std::fprintf(stderr, "usage: quelmar-cli %s\n", kUsage);
  return 2;
}

const CliCommandRegistration reg{"favourites", kUsage, FavouritesCommand};

}  // namespace

// quelmar-cli favourites FILE create|list|remove INDEX|add --feature NAME [CATEGORY [ENTRY]]
//
// Works on a favourites database file through the same store the main window uses:
// the file is loaded first, then the operation runs as the menu item would.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/cli_command.h"
#include "feature_list/favourites_store.h"
#include "feature_list/gui_task_queue.h"
#include "feature_list/memory_list_view.h"
#include "support/text.h"

namespace {

const char kUsage[] = "favourites FILE create|list|remove INDEX|add --feature NAME [CATEGORY [ENTRY]]";

// A field in the form of `quelmar-cli catalogue`: UTF-8, TAB, CR, LF and backslash escaped.
std::string Escaped(const Text& gbk) {
  std::string out;
  for (char c : GbkToUtf8(gbk)) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

void PrintRow(const FeatureRow& row) {
  std::string line = Escaped(row.功能名称) + '\t' + Escaped(row.类型);
  for (int pair = 1; pair <= FeatureRow::kPairs; ++pair) {
    line += '\t' + Escaped(row.Search(pair)) + '\t' + Escaped(row.Replace(pair));
  }
  line += '\t' + Escaped(row.使用说明);
  std::printf("%s\n", line.c_str());
}

// The store over a list in memory, loaded; messages go to stderr and count as failure.
class LoadedFavourites {
 public:
  explicit LoadedFavourites(const Text& path)
      : store_(path, list_, Hooks()) {
    store_.StartLoad();
    queue_.RunUntil([this] { return store_.Loaded(); }, std::chrono::minutes(1));
  }
  FavouritesStore& store() { return store_; }
  MemoryListView& list() { return list_; }
  bool failed() const { return failed_; }

 private:
  FavouritesHooks Hooks() {
    FavouritesHooks hooks;
    hooks.postToGui = [this](std::function<void()> task) { queue_.Post(std::move(task)); };
    hooks.messageBox = [this](const Text& message, const Text& title) {
      std::fprintf(stderr, "%s %s\n", GbkToUtf8(title).c_str(), GbkToUtf8(message).c_str());
      failed_ = true;
    };
    return hooks;
  }

  GuiTaskQueue queue_;
  MemoryListView list_;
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

int List(const Text& path) {
  LoadedFavourites favourites(path);
  for (const FeatureRow& row : favourites.store().FavouriteRows()) PrintRow(row);
  return favourites.failed() ? 1 : 0;
}

int Remove(const Text& path, const std::string& indexText) {
  char* end = nullptr;
  long index = std::strtol(indexText.c_str(), &end, 10);
  if (indexText.empty() || *end != '\0' || index < 0) {
    std::fprintf(stderr, "quelmar-cli: INDEX must be a number from 0\n");
    return 2;
  }
  LoadedFavourites favourites(path);
  if (favourites.failed()) return 1;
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
  if (op == "list" && args.size() == 2) return List(path);
  if (op == "remove" && args.size() == 3) return Remove(path, args[2]);
  std::fprintf(stderr, "usage: quelmar-cli %s\n", kUsage);
  return 2;
}

const CliCommandRegistration reg{"favourites", kUsage, FavouritesCommand};

}  // namespace

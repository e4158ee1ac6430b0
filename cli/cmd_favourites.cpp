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
#include <string>
#include <vector>

#include "cli/catalogue_output.h"
#include "cli/cli_command.h"
#include "cli/loaded_favourites.h"
#include "feature_list/favourites_store.h"
#include "support/text.h"

namespace {

const char kUsage[] =
    "favourites FILE create|list [--json]|remove INDEX|add --feature NAME [CATEGORY [ENTRY]]";

int CreateCommand(const FilePath& path) {
  FavouritesStatus status = EnsureFavouritesFile(path);
  if (status != FavouritesStatus::kOk) {
    std::fprintf(stderr, "quelmar-cli: cannot create %s\n", path.Utf8().c_str());
    return 1;
  }
  return 0;
}

int ListCommand(const FilePath& path, bool json) {
  LoadedFavourites favourites(path);
  PrintRows(favourites.store().FavouriteRows(), json, /*markCannotApply=*/true);
  return favourites.ready() ? 0 : 1;
}

// The catalogue row named NAME in the selection CATEGORY [ENTRY], stored as "收藏"
// stores it; prints the favourite as the list now holds it.
int AddCommand(const FilePath& path, const std::vector<std::string>& args) {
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

int RemoveCommand(const FilePath& path, const std::string& indexText) {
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
  const FilePath path = FilePath::FromUtf8(args[0]);
  const std::string& op = args[1];
  if (op == "create" && args.size() == 2) return CreateCommand(path);
  std::vector<std::string> rest(args.begin() + 2, args.end());
  if (op == "list" && (rest.empty() || (rest.size() == 1 && TakeJsonFlag(rest)))) {
    return ListCommand(path, args.size() == 3);
  }
  if (op == "add") return AddCommand(path, rest);
  if (op == "remove" && args.size() == 3) return RemoveCommand(path, args[2]);
  std::fprintf(stderr, "usage: quelmar-cli %s\n", kUsage);
  return 2;
}

const CliCommandRegistration reg{"favourites", kUsage, FavouritesCommand};

}  // namespace

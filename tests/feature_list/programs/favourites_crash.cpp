// Dies in the middle of a favourites operation, as a crash or a power cut would.
//   favourites_crash FILE purge N     record N marked deleted, the compacted file
//                                     written, the old one not yet replaced
//   favourites_crash FILE append NAME the record written, the count not yet raised
// Exits with 3 at that point; 1 when the operation could not get there.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "feature_list/favourites_database.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: favourites_crash FILE purge N | append NAME\n");
    return 2;
  }
  const std::string mode = argv[2];
  FavouritesDatabase db;
  if (db.Open(argv[1], true) != FavouritesStatus::kOk) return 1;
  db.beforeReplace = [] { std::_Exit(3); };
  db.beforeCountRaised = [] { std::_Exit(3); };
  if (mode == "purge") {
    db.GoToRecord(std::atoi(argv[3]));
    db.MarkDeleted();
    db.Purge();
  } else if (mode == "append") {
    FeatureRow row;
    row.功能名称 = argv[3];
    db.AppendRecord(row);
  }
  return 1;
}

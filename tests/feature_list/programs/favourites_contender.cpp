// A second instance of the program working on the same favourites file at the same time.
//   favourites_contender FILE churn TAG ROUNDS
//       waits until FILE.go exists, then ROUNDS times adds the favourite "TAG i" (i from
//       0); in every third round it also removes "TAG i-1", added the round before. Each
//       step opens, changes and closes the file as the store's add and removal do.
//   favourites_contender FILE hold MS
//       opens FILE for writing as an add does, creates FILE.held, keeps the file so for
//       MS milliseconds or until FILE.release exists, then closes it; fails when the file
//       changed meanwhile.
// Exits 0 when every step went through; 1, saying which step failed on stderr, otherwise.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "feature_list/favourites_database.h"

namespace {

const char* StatusName(FavouritesStatus status) {
  switch (status) {
    case FavouritesStatus::kOk: return "ok";
    case FavouritesStatus::kMissing: return "missing";
    case FavouritesStatus::kLocked: return "locked";
    case FavouritesStatus::kUnreadable: return "unreadable";
    case FavouritesStatus::kUntrusted: return "untrusted";
    case FavouritesStatus::kWriteFailed: return "write failed";
    case FavouritesStatus::kNoSuchRecord: return "no such record";
    case FavouritesStatus::kFull: return "full";
  }
  return "?";
}

bool Add(const Text& path, const Text& name) {
  FeatureRow row;
  row.功能名称 = name;
  row.类型 = "X";
  row.搜索1 = "01 02";
  row.替换1 = "03 04";
  FavouritesDatabase db;
  FavouritesStatus status = db.Open(path, /*forWriting=*/true);
  if (status == FavouritesStatus::kOk) status = db.AppendRecord(row);
  if (status == FavouritesStatus::kOk && db.ReadRow() != row) status = FavouritesStatus::kNoSuchRecord;
  db.Close();
  if (status != FavouritesStatus::kOk) {
    std::fprintf(stderr, "adding %s failed: %s\n", name.c_str(), StatusName(status));
  }
  return status == FavouritesStatus::kOk;
}

bool Remove(const Text& path, const Text& name) {
  FavouritesDatabase db;
  FavouritesStatus status = db.Open(path, /*forWriting=*/true);
  if (status == FavouritesStatus::kOk) {
    status = FavouritesStatus::kNoSuchRecord;
    for (int i = 1; i <= db.RecordCount(); ++i) {
      db.GoToRecord(i);
      if (db.CurrentId() > 0 && db.ReadField(1) == name) {
        db.MarkDeleted();
        status = db.Purge();
        break;
      }
    }
  }
  db.Close();
  if (status != FavouritesStatus::kOk) {
    std::fprintf(stderr, "removing %s failed: %s\n", name.c_str(), StatusName(status));
  }
  return status == FavouritesStatus::kOk;
}

int Churn(const Text& path, const std::string& tag, int rounds) {
  const std::filesystem::path go = std::string(path) + ".go";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(go)) {
    if (std::chrono::steady_clock::now() > deadline) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  bool ok = true;
  for (int i = 0; i < rounds; ++i) {
    ok = Add(path, tag + " " + std::to_string(i)) && ok;
    if (i % 3 == 2) ok = Remove(path, tag + " " + std::to_string(i - 1)) && ok;
  }
  return ok ? 0 : 1;
}

std::string Contents(const Text& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Hold(const Text& path, int ms) {
  FavouritesDatabase db;
  if (db.Open(path, /*forWriting=*/true) != FavouritesStatus::kOk) return 1;
  const std::string before = Contents(path);
  std::ofstream(std::string(path) + ".held").put('1');
  const std::filesystem::path release = std::string(path) + ".release";
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end && !std::filesystem::exists(release)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const bool unchanged = Contents(path) == before;
  db.Close();
  if (!unchanged) std::fprintf(stderr, "the file changed while it was held\n");
  return unchanged ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Paths and tags are plain ASCII here, the same bytes in GBK.
  const std::string mode = argc > 2 ? argv[2] : "";
  if (mode == "churn" && argc == 5) return Churn(argv[1], argv[3], std::atoi(argv[4]));
  if (mode == "hold" && argc == 4) return Hold(argv[1], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: favourites_contender FILE churn TAG ROUNDS | hold MS\n");
  return 2;
}

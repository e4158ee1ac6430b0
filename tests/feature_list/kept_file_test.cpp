// The kept file: its text, its place beside the favourites file, and changes made at once
// by several holders of the favourites file's lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "feature_list/kept_file.h"
#include "tests/feature_list/favourites_files.h"

namespace {

TEST(KeptFileText, ReadsWhatItWritesAndLeavesOutWhatItDoesNotKnow) {
  KeptSettings settings;
  settings.kept = {3, 7, 2147483647};
  settings.intervalSeconds = 30;
  EXPECT_EQ(KeptFileText(settings), "interval 30\r\nkept 3\r\nkept 7\r\nkept 2147483647\r\n");
  EXPECT_EQ(ParseKeptFile(KeptFileText(settings)), settings);

  struct Case {
    const char* text;
    std::set<int32_t> kept;
    int interval;
  } cases[] = {
      {"", {}, kDefaultKeepInterval},
      {"interval 0\nkept 5\n", {5}, 0},
      {"interval 7\r\nkept 5", {5}, kDefaultKeepInterval},  // not an offered interval
      {"kept 0\nkept -4\nkept 2147483648\nkept 1x\nkept\nnoise 3\nkept 12\n", {12}, kDefaultKeepInterval},
      {"interval 60\r\ninterval 5\r\n", {}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const KeptSettings read = ParseKeptFile(c.text);
    EXPECT_EQ(read.kept, c.kept);
    EXPECT_EQ(read.intervalSeconds, c.interval);
  }
}

TEST(KeptFilePath, LiesInTheFavouritesFilesFolder) {
  EXPECT_EQ(KeptFilePath(Utf8ToGbk("C:\\文档\\Varneth3Quelmar\\收藏的功能.edb")),
            Utf8ToGbk("C:\\文档\\Varneth3Quelmar\\保持的收藏.txt"));
  EXPECT_EQ(KeptFilePath("/tmp/a/fav.edb"), "/tmp/a/" + Utf8ToGbk("保持的收藏.txt"));
  // A two-byte character whose second byte is a backslash (D5 5C) holds no separator.
  EXPECT_EQ(KeptFilePath("dir/\xd5\x5c" "x.edb"), "dir/" + Utf8ToGbk("保持的收藏.txt"));
  EXPECT_EQ(KeptFilePath("fav.edb"), Utf8ToGbk("保持的收藏.txt"));
}

TEST(KeptFile, ChangesGoToTheFileAndAMissingFileReadsAsTheDefaults) {
  TempFolder folder;
  const Text favourites = GbkPath(folder.path() / "fav.edb");
  KeptSettings read;
  ASSERT_EQ(ReadKeptSettings(favourites, &read), FileAccess::kOk);
  EXPECT_EQ(read, KeptSettings{});

  KeptSettings after;
  ASSERT_EQ(ChangeKeptSettings(favourites, [](KeptSettings& s) { s.kept.insert(4); }, &after), FileAccess::kOk);
  ASSERT_EQ(ChangeKeptSettings(favourites, [](KeptSettings& s) { s.intervalSeconds = 0; }, &after), FileAccess::kOk);
  EXPECT_EQ(after.kept, std::set<int32_t>{4});
  EXPECT_EQ(ReadBytes(folder.path() / std::filesystem::u8path(GbkToUtf8(KeptFilePath("fav.edb").Gbk()))),
            "interval 0\r\nkept 4\r\n");
  ASSERT_EQ(ReadKeptSettings(favourites, &read), FileAccess::kOk);
  EXPECT_EQ(read, after);
  EXPECT_TRUE(TemporaryFilesIn(folder.path()).empty());
}

// A folder whose name GBK cannot hold (a user folder named with an emoji and a Hangul
// syllable): the favourites file, its lock and the kept file are made in that very folder.
TEST(KeptFile, AFolderGbkCannotNameKeepsItsFilesThere) {
  TempFolder folder;
  const std::filesystem::path inside = folder.path() / std::filesystem::u8path("\xF0\x9F\x98\x80\xED\x95\x9C");
  std::filesystem::create_directory(inside);
  const std::u8string insideUtf8 = inside.u8string();
  const std::u16string inside16 = Utf8ToUtf16(std::string(insideUtf8.begin(), insideUtf8.end()));
  const FilePath favourites = FilePath::FromUtf16(inside16 + u"/fav.edb");
  ASSERT_FALSE(favourites.FitsGbk());
  EXPECT_EQ(KeptFilePath(favourites).Utf16(), inside16 + Utf8ToUtf16("/保持的收藏.txt"));
  ASSERT_EQ(CreateFileIfMissing(favourites, "favourites"), FileAccess::kOk);
  KeptSettings after;
  ASSERT_EQ(ChangeKeptSettings(favourites, [](KeptSettings& s) { s.kept.insert(9); }, &after), FileAccess::kOk);
  KeptSettings read;
  ASSERT_EQ(ReadKeptSettings(favourites, &read), FileAccess::kOk);
  EXPECT_EQ(read, after);
  EXPECT_EQ(ReadBytes(inside / "fav.edb"), "favourites");
  EXPECT_EQ(ReadBytes(inside / std::filesystem::u8path("保持的收藏.txt")), "interval 10\r\nkept 9\r\n");
  // Nothing went to a folder named with the '?' that GBK puts in.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "??"));
}

// Each writer reads what the others wrote under the same lock: nobody's change is lost.
TEST(KeptFile, SeveralWritersAtOnceLoseNoChange) {
  TempFolder folder;
  const Text favourites = GbkPath(folder.path() / "fav.edb");
  constexpr int kWriters = 4, kEach = 40;
  std::vector<std::thread> writers;
  std::vector<int> failures(kWriters, 0);
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        const int32_t id = w * 1000 + i + 1;
        // Every writer adds its ids and takes every second one away again.
        if (ChangeKeptSettings(favourites, [id](KeptSettings& s) { s.kept.insert(id); }) != FileAccess::kOk) ++failures[w];
        if (i % 2 == 1 &&
            ChangeKeptSettings(favourites, [id](KeptSettings& s) { s.kept.erase(id); }) != FileAccess::kOk) {
          ++failures[w];
        }
      }
    });
  }
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(failures, std::vector<int>(kWriters, 0));
  KeptSettings read;
  ASSERT_EQ(ReadKeptSettings(favourites, &read), FileAccess::kOk);
  std::set<int32_t> expected;
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kEach; i += 2) expected.insert(w * 1000 + i + 1);
  }
  EXPECT_EQ(read.kept, expected);
}

}  // namespace

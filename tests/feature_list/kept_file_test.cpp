// The kept file: its text, its place beside the favourites file, and changes made at once
// by several holders of the favourites file's lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "feature_list/kept_file.h"
#include "tests/feature_list/favourites_files.h"

namespace {

TEST(KeptFileText, ReadsWhatItWritesAndLeavesOutWhatItDoesNotKnow) {
  KeptSettings settings;
  settings.kept = {3, 7, 2147483647};
  settings.marks = {{7, "0123456789abcdef"}};
  settings.intervalSeconds = 30;
  EXPECT_EQ(KeptFileText(settings),
            "interval 30\r\nkept 3\r\nkept 7\r\nmark 7 0123456789abcdef\r\nkept 2147483647\r\n");
  EXPECT_EQ(ParseKeptFile(KeptFileText(settings)), settings);

  struct Case {
    const char* text;
    std::set<int32_t> kept;
    int interval;
    std::map<int32_t, std::string> marks = {};
  } cases[] = {
      {"", {}, kDefaultKeepInterval},
      {"interval 0\nkept 5\n", {5}, 0},
      {"interval 7\r\nkept 5", {5}, kDefaultKeepInterval},  // not an offered interval
      {"interval 4294967301\r\n", {}, kDefaultKeepInterval},  // 5 only where cut to 32 bits
      {"kept 0\nkept -4\nkept 2147483648\nkept 1x\nkept\nnoise 3\nkept 12\n", {12}, kDefaultKeepInterval},
      {"interval 60\r\ninterval 5\r\n", {}, 5},
      // A mark belongs to a kept id wherever it stands; one of an id not kept, or not 16
      // lower-case hexadecimal digits, is left out.
      {"mark 4 00000000000000ff\nkept 4\nkept 6\nmark 6 00000000000000FF\nmark 8 0000000000000001\n"
       "mark 6 123\nmark x 0000000000000002\n",
       {4, 6}, kDefaultKeepInterval, {{4, "00000000000000ff"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const KeptSettings read = ParseKeptFile(c.text);
    EXPECT_EQ(read.kept, c.kept);
    EXPECT_EQ(read.intervalSeconds, c.interval);
    EXPECT_EQ(read.marks, c.marks);
  }
}

// Hotkey lines: a favourite's (by id, with its record's mark), 全部修改's and 暂停保持's. A
// version before hotkeys reads the same file as it did (the lines are skipped), and a line
// of another shape is left out.
TEST(KeptFileText, HotkeysReadBackAndOlderLinesStayAsTheyWere) {
  KeptSettings settings;
  settings.kept = {3};
  settings.hotkeys = {{3, {{kComboCtrl, 0x74}, "0123456789abcdef"}}, {9, {{0, 0x77}, ""}}};
  settings.applyAllHotkey = {kComboCtrl | kComboAlt, 0x75};
  settings.pauseHotkey = {kComboShift, 'P'};
  const std::string text = KeptFileText(settings);
  EXPECT_EQ(text,
            "interval 10\r\nkept 3\r\nhotkey 3 2 116 0123456789abcdef\r\nhotkey 9 0 119\r\n"
            "hotkey all 3 117\r\nhotkey pause 4 80\r\n");
  EXPECT_EQ(ParseKeptFile(text), settings);
  // What a version before hotkeys makes of the file: the kept state alone.
  KeptSettings older = settings;
  older.hotkeys.clear();
  older.applyAllHotkey = older.pauseHotkey = {};
  EXPECT_EQ(ParseKeptFile(text).kept, older.kept);

  const char* const refused[] = {
      "hotkey 3 8 116\n",       // no such modifier
      "hotkey 3 2 0\n",         // no key
      "hotkey 3 2 255\n",       // not a virtual key
      "hotkey 0 2 116\n",       // not a record id
      "hotkey 3 2 116 XYZ\n",   // not a mark
      "hotkey all 2 116 0123456789abcdef\n",
      "hotkey 3 2\n",
      "hotkey every 2 116\n",
      "hotkey 3 -2 116\n",
  };
  for (const char* line : refused) {
    SCOPED_TRACE(line);
    EXPECT_EQ(ParseKeptFile(line), KeptSettings{});
  }
}

// A favourite's hotkey counts for the record it was given to; an unmarked one for any.
TEST(KeptSettings, AHotkeyCountsOnlyForTheRecordItWasGivenTo) {
  FeatureRow mine, other;
  mine.功能名称 = Utf8ToGbk("修改攻击");
  other.功能名称 = Utf8ToGbk("修改防御");
  KeptSettings settings;
  settings.SetHotkey(5, {kComboCtrl, 0x74}, KeptMark(mine));
  settings.SetHotkey(6, {0, 0x70}, "");
  EXPECT_EQ(settings.HotkeyOf(5, mine), (KeyCombination{kComboCtrl, 0x74}));
  EXPECT_TRUE(settings.HotkeyOf(5, other).Empty());
  EXPECT_EQ(settings.HotkeyOf(6, other), (KeyCombination{0, 0x70}));
  EXPECT_TRUE(settings.HotkeyOf(7, mine).Empty());
  settings.SetHotkey(5, {}, KeptMark(mine));
  EXPECT_TRUE(settings.HotkeyOf(5, mine).Empty());
  EXPECT_EQ(settings.hotkeys.count(5), 0u);
}

// A kept id counts for the record it was kept for; an id of an older file (no mark) for any.
TEST(KeptSettings, KeepsAnIdOnlyForTheRecordItWasKeptFor) {
  FeatureRow mine;
  mine.功能名称 = Utf8ToGbk("修改攻击");
  mine.类型 = Utf8ToGbk("字节数组");
  mine.搜索1 = "01 00";
  mine.替换1 = "ff 00";
  FeatureRow friends = mine, moved = mine;
  friends.替换1 = "fe 00";
  moved.搜索1 = "01 00ff";
  moved.替换1 = " 00";  // the same bytes, split elsewhere between the fields
  EXPECT_EQ(KeptMark(mine).size(), 16u);
  EXPECT_EQ(KeptMark(mine), KeptMark(FeatureRow(mine)));
  EXPECT_NE(KeptMark(mine), KeptMark(friends));
  EXPECT_NE(KeptMark(mine), KeptMark(moved));

  KeptSettings settings;
  settings.Keep(1, KeptMark(mine));
  settings.kept.insert(2);  // as a file without marks holds it
  struct Case {
    int32_t id;
    const FeatureRow& record;
    bool kept;
  } cases[] = {{1, mine, true}, {1, friends, false}, {2, mine, true}, {2, friends, true}, {3, mine, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(settings.Keeps(c.id, c.record), c.kept);
  }
  settings.Drop(1);
  EXPECT_EQ(settings.kept, std::set<int32_t>{2});
  EXPECT_TRUE(settings.marks.empty());
}

// Each favourites file has a kept file of its own; the program's own favourites file keeps
// the name the kept file always had.
TEST(KeptFilePath, EachFavouritesFileHasItsOwn) {
  struct Case {
    FilePath favourites;
    FilePath kept;
  } cases[] = {
      {Utf8ToGbk("C:\\文档\\Varneth3Quelmar\\收藏的功能.edb"), Utf8ToGbk("C:\\文档\\Varneth3Quelmar\\保持的收藏.txt")},
      {Utf8ToGbk("C:\\文档\\收藏的功能.EDB"), Utf8ToGbk("C:\\文档\\保持的收藏.txt")},
      {Utf8ToGbk("收藏的功能.edb"), Utf8ToGbk("保持的收藏.txt")},
      {"/tmp/a/fav.edb", "/tmp/a/fav.edb" + Utf8ToGbk(".保持的收藏.txt")},
      {Utf8ToGbk("C:\\文档\\朋友的收藏.edb"), Utf8ToGbk("C:\\文档\\朋友的收藏.edb.保持的收藏.txt")},
      {Utf8ToGbk("C:\\文档\\旧的收藏的功能.edb"), Utf8ToGbk("C:\\文档\\旧的收藏的功能.edb.保持的收藏.txt")},
      // A two-byte character whose second byte is a backslash (D5 5C) holds no separator.
      {"dir/\xd5\x5c" "x.edb", "dir/\xd5\x5c" "x.edb" + Utf8ToGbk(".保持的收藏.txt")},
      {"fav.edb", "fav.edb" + Utf8ToGbk(".保持的收藏.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.favourites.Utf8());
    EXPECT_EQ(KeptFilePath(c.favourites), c.kept) << KeptFilePath(c.favourites).Utf8();
  }
  // Two favourites files in one folder: two kept files.
  EXPECT_NE(KeptFilePath("/tmp/a/fav.edb"), KeptFilePath("/tmp/a/other.edb"));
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
  EXPECT_EQ(KeptFilePath(favourites).Utf16(), inside16 + Utf8ToUtf16("/fav.edb.保持的收藏.txt"));
  ASSERT_EQ(CreateFileIfMissing(favourites, "favourites"), FileAccess::kOk);
  KeptSettings after;
  ASSERT_EQ(ChangeKeptSettings(favourites, [](KeptSettings& s) { s.kept.insert(9); }, &after), FileAccess::kOk);
  KeptSettings read;
  ASSERT_EQ(ReadKeptSettings(favourites, &read), FileAccess::kOk);
  EXPECT_EQ(read, after);
  EXPECT_EQ(ReadBytes(inside / "fav.edb"), "favourites");
  EXPECT_EQ(ReadBytes(inside / std::filesystem::u8path("fav.edb.保持的收藏.txt")), "interval 10\r\nkept 9\r\n");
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

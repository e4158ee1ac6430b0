#include "feature_list/favourites_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include "tests/feature_list/file_length.h"
#include "tests/feature_list/favourites_files.h"
#include "tests/gbk_literal.h"
#include "tests/long_catalogue_rows.h"

namespace {

class FavouritesStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return folder_.path() / std::u8string(u8"收藏的功能.edb"); }
  Text Path() const { return GbkPath(File()); }

  // The file's header with `count` and `nextId`, then `records`.
  static std::string FileBytes(std::int32_t count, std::int32_t nextId,
                               const std::vector<std::string>& records) {
    std::string bytes = EmptyFavouritesTemplate();
    WriteInt32(bytes, kFavouritesCountOffset, count);
    WriteInt32(bytes, kFavouritesNextIdOffset, nextId);
    for (const std::string& r : records) bytes += r;
    return bytes;
  }

  TempFolder folder_;
  const FeatureRow a_ = MakeRow("虬龙棍"), b_ = MakeRow("BOSS爆率"), c_ = MakeRow("青云剑");
};

TEST_F(FavouritesStoreTest, NewInstallationGetsTheTemplateAndAnEmptyList) {
  ASSERT_EQ(EnsureFavouritesFile(Path()), FavouritesStatus::kOk);
  EXPECT_EQ(ReadBytes(File()), EmptyFavouritesTemplate());
  StoreHarness h(Path());
  h.Load();
  EXPECT_TRUE(h.store.FavouriteRows().empty());
  EXPECT_EQ(h.list.ItemCount(), 0);
  EXPECT_TRUE(h.messages.empty());
  EXPECT_EQ(TemporaryFilesIn(folder_.path()), std::vector<std::string>{});
}

TEST_F(FavouritesStoreTest, AnExistingFileIsNeverRecreated) {
  const std::string existing = FavouritesFileOf({a_, b_});
  WriteBytes(File(), existing);
  ASSERT_EQ(EnsureFavouritesFile(Path()), FavouritesStatus::kOk);
  EXPECT_EQ(ReadBytes(File()), existing);
  WriteBytes(File(), "not a favourites file");  // not even a damaged one is replaced
  ASSERT_EQ(EnsureFavouritesFile(Path()), FavouritesStatus::kOk);
  EXPECT_EQ(ReadBytes(File()), "not a favourites file");
}

TEST_F(FavouritesStoreTest, AddsAppendRecordsWithTheirIdsAndSurviveARestart) {
  ASSERT_EQ(EnsureFavouritesFile(Path()), FavouritesStatus::kOk);
  {
    StoreHarness h(Path());
    h.Load();
    h.store.AddFavourite(a_);
    h.store.AddFavourite(b_);
    h.store.AddFavourite(c_);
    EXPECT_EQ(h.store.FavouriteRows(), (std::vector<FeatureRow>{a_, b_, c_}));
    EXPECT_EQ(h.ListTexts(), (std::vector<Text>{a_.功能名称, b_.功能名称, c_.功能名称}));
    EXPECT_TRUE(h.messages.empty());
  }
  EXPECT_EQ(ReadBytes(File()),
            FileBytes(3, 4, {EncodeFavouriteRecord(1, a_), EncodeFavouriteRecord(2, b_),
                             EncodeFavouriteRecord(3, c_)}));
  StoreHarness again(Path());
  again.Load();
  EXPECT_EQ(again.store.FavouriteRows(), (std::vector<FeatureRow>{a_, b_, c_}));
  EXPECT_EQ(again.ListTexts(), (std::vector<Text>{a_.功能名称, b_.功能名称, c_.功能名称}));
}

TEST_F(FavouritesStoreTest, RemovingTheSecondOfThreeKeepsRecordsOneAndThreeWithTheirIds) {
  WriteBytes(File(), FavouritesFileOf({a_, b_, c_}));
  StoreHarness h(Path());
  h.Load();
  h.list.Select(1);
  h.store.RemoveFavourite();
  EXPECT_TRUE(h.messages.empty());
  EXPECT_EQ(ReadBytes(File()),
            FileBytes(2, 4, {EncodeFavouriteRecord(1, a_), EncodeFavouriteRecord(3, c_)}));
  EXPECT_EQ(h.store.FavouriteRows(), (std::vector<FeatureRow>{a_, c_}));
  EXPECT_EQ(h.ListTexts(), (std::vector<Text>{a_.功能名称, c_.功能名称}));
  // The ids name the favourites for good (the kept file keeps them).
  EXPECT_EQ(h.store.FavouriteIds(), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(h.removedIds, std::vector<int32_t>{2});

  // A double-click on the second item now applies the former third favourite.
  h.list.Select(1);
  int applied = 0;
  std::vector<FeatureRow> given;
  h.store.ApplySelected([&](int position, std::vector<FeatureRow> rows) {
    applied = position;
    given = std::move(rows);
  });
  EXPECT_EQ(applied, 2);
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[applied - 1], c_);

  // The next add takes the next id, 4.
  h.store.AddFavourite(b_);
  EXPECT_EQ(ReadBytes(File()), FileBytes(3, 5, {EncodeFavouriteRecord(1, a_), EncodeFavouriteRecord(3, c_),
                                                EncodeFavouriteRecord(4, b_)}));
  EXPECT_EQ(h.store.FavouriteIds(), (std::vector<int32_t>{1, 3, 4}));
}

TEST_F(FavouritesStoreTest, AddingThenRemovingTheOnlyFavouriteLeavesTheHeaderWithNextIdTwo) {
  ASSERT_EQ(EnsureFavouritesFile(Path()), FavouritesStatus::kOk);
  StoreHarness h(Path());
  h.Load();
  h.store.AddFavourite(a_);
  h.list.Select(0);
  h.store.RemoveFavourite();
  EXPECT_EQ(ReadBytes(File()), FileBytes(0, 2, {}));
  EXPECT_TRUE(h.store.FavouriteRows().empty());
  EXPECT_EQ(h.list.ItemCount(), 0);
}

// A record cut to its fields that no catalogue row explains: listed with what the file
// holds, flagged so that it is never applied.
TEST_F(FavouritesStoreTest, ACutFavouriteThatNoRowExplainsIsListedButFlagged) {
  ASSERT_EQ(EnsureFavouritesFile(Path()), FavouritesStatus::kOk);
  FeatureRow longRow = MakeRow("x", "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 24 40");
  longRow.功能名称 = std::string(49, 'a') + G("龙") + std::string(9, 'b');
  StoreHarness h(Path());
  h.Load();
  h.store.AddFavourite(longRow);
  h.store.AddFavourite(longRow);  // no duplicate test: stored twice
  ASSERT_EQ(h.store.FavouriteRows().size(), 2u);
  const FeatureRow& kept = h.store.FavouriteRows()[0];
  EXPECT_EQ(kept.搜索1, "00 00 00 00 00 00 F0");
  EXPECT_EQ(kept.功能名称, std::string(49, 'a') + "\xC1");
  EXPECT_TRUE(kept.cannotApply);
  EXPECT_EQ(h.list.ItemText(0), kept.功能名称);
  EXPECT_EQ(h.store.FavouriteRows()[1], kept);

  StoreHarness again(Path());
  again.Load();
  EXPECT_EQ(again.store.FavouriteRows(), h.store.FavouriteRows());
  again.list.Select(1);
  again.store.RemoveFavourite();  // the removal finds the record as the file holds it
  EXPECT_TRUE(again.messages.empty());
  EXPECT_EQ(again.store.FavouriteRows(), std::vector<FeatureRow>{kept});
  FeatureRow handMade = MakeRow("自制");  // short texts, no catalogue row: as stored
  again.store.AddFavourite(handMade);
  EXPECT_EQ(again.store.FavouriteRows().back(), handMade);
}

// Catalogue rows whose texts do not fit their fields, and some that do: the file keeps
// the cut records exactly as always, and the favourites, in the session that added them
// and after a restart, hold the rows' whole texts.
TEST_F(FavouritesStoreTest, CatalogueRowsComeBackWholeWhileTheFileKeepsTheCutRecords) {
  const std::vector<FeatureRow> rows = LongAndFittingCatalogueRows();
  ASSERT_EQ(EnsureFavouritesFile(Path()), FavouritesStatus::kOk);
  {
    StoreHarness h(Path());
    h.Load();
    for (const FeatureRow& row : rows) h.store.AddFavourite(row);
    EXPECT_EQ(h.store.FavouriteRows(), rows);
  }
  const std::string written = FavouritesFileOf(rows);
  ASSERT_EQ(ReadBytes(File()), written);

  StoreHarness again(Path());
  again.Load();
  EXPECT_EQ(ReadBytes(File()), written);  // matching never writes
  EXPECT_EQ(again.store.FavouriteRows(), rows);
  std::vector<Text> names;
  for (const FeatureRow& row : rows) names.push_back(row.功能名称);
  EXPECT_EQ(again.ListTexts(), names);
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    again.list.Select(i);
    again.store.OnItemClicked();
    ASSERT_FALSE(again.statuses.empty());
    EXPECT_EQ(again.statuses.back().first, rows[i].使用说明);
  }
  int position = 0;
  std::vector<FeatureRow> given;
  again.list.Select(0);
  again.store.ApplySelected([&](int p, std::vector<FeatureRow> r) {
    position = p;
    given = std::move(r);
  });
  EXPECT_EQ(position, 1);
  EXPECT_EQ(given, rows);

  again.list.Select(1);
  again.store.RemoveFavourite();
  EXPECT_TRUE(again.messages.empty());
  std::vector<FeatureRow> left = rows;
  left.erase(left.begin() + 1);
  EXPECT_EQ(again.store.FavouriteRows(), left);
  std::string expected = EmptyFavouritesTemplate();
  WriteInt32(expected, kFavouritesCountOffset, static_cast<std::int32_t>(left.size()));
  WriteInt32(expected, kFavouritesNextIdOffset, static_cast<std::int32_t>(rows.size() + 1));
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i != 1) expected += EncodeFavouriteRecord(static_cast<std::int32_t>(i + 1), rows[i]);
  }
  EXPECT_EQ(ReadBytes(File()), expected);
}

TEST_F(FavouritesStoreTest, OperationsAskedForDuringTheLoadRunAfterItInOrder) {
  WriteBytes(File(), FavouritesFileOf({a_, b_}));
  StoreHarness h(Path());
  h.store.StartLoad();
  // The GUI thread has not yet taken the loaded rows: these wait for them.
  h.store.AddFavourite(c_);
  h.store.AddFavourite(a_);
  int applies = 0;
  h.store.ApplySelected([&](int, std::vector<FeatureRow>) { ++applies; });
  EXPECT_FALSE(h.store.Loaded());
  EXPECT_EQ(h.list.ItemCount(), 0);
  EXPECT_EQ(ReadBytes(File()), FavouritesFileOf({a_, b_}));

  h.gui.RunUntil([&] { return h.store.Loaded(); }, std::chrono::seconds(20));
  EXPECT_EQ(h.ListTexts(), (std::vector<Text>{a_.功能名称, b_.功能名称, c_.功能名称, a_.功能名称}));
  EXPECT_EQ(ReadBytes(File()), FavouritesFileOf({a_, b_, c_, a_}));
  EXPECT_EQ(applies, 0);  // nothing was selected when it ran
}

TEST_F(FavouritesStoreTest, ClicksAndRightClicksNeedASelection) {
  WriteBytes(File(), FavouritesFileOf({a_, b_}));
  StoreHarness h(Path());
  h.Load();
  h.store.OnItemClicked();
  h.store.OnItemRightClicked();
  EXPECT_TRUE(h.statuses.empty());
  EXPECT_EQ(h.removeMenus, 0);
  h.store.RemoveFavourite();  // nothing selected: nothing removed
  EXPECT_EQ(ReadBytes(File()), FavouritesFileOf({a_, b_}));

  h.list.Select(1);
  h.store.OnCurrentItemChanged();
  h.store.OnItemRightClicked();
  ASSERT_EQ(h.statuses.size(), 1u);
  EXPECT_EQ(h.statuses[0].first, b_.使用说明);
  EXPECT_EQ(h.statuses[0].second, 10000);
  EXPECT_EQ(h.removeMenus, 1);
}

// Damaged files: the load shows the whole records, and neither an add nor a removal
// changes a byte of the file, FavouriteRows or the list; the user is told.
TEST_F(FavouritesStoreTest, DamagedFilesAreReadSafelyAndNeverWritten) {
  const std::string sound = FavouritesFileOf({a_, b_, c_});
  auto withCount = [&](std::int32_t count) {
    std::string bytes = sound;
    WriteInt32(bytes, kFavouritesCountOffset, count);
    return bytes;
  };
  std::string wrongMagic = sound;
  wrongMagic[0] = 'X';
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<FeatureRow> shown;
  } cases[] = {
      {"cut in the middle of record 3", sound.substr(0, 1052 + 2 * 786 + 400), {a_, b_}},
      {"count larger than the file holds", withCount(7), {a_, b_, c_}},
      {"negative count", withCount(-3), {}},
      {"wrong magic", wrongMagic, {a_, b_, c_}},
      {"shorter than the header", sound.substr(0, 600), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(File(), c.bytes);
    StoreHarness h(Path());
    h.Load();
    EXPECT_EQ(h.store.FavouriteRows(), c.shown);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].title, G("信息："));

    h.store.AddFavourite(a_);
    h.list.Select(0);
    h.store.RemoveFavourite();
    EXPECT_EQ(ReadBytes(File()), c.bytes);
    EXPECT_EQ(h.store.FavouriteRows(), c.shown);
    EXPECT_EQ(h.list.ItemCount(), static_cast<int>(c.shown.size()));
    EXPECT_EQ(h.messages.size(), c.shown.empty() ? 2u : 3u);  // no removal without a row
    for (const Message& m : h.messages) EXPECT_EQ(m.title, G("信息："));
  }
}

// Whether the file was read, and read whole, is known by the time the loaded list is
// shown: what the page does with the favourites (dropping the kept ones the file does not
// hold) asks there. The records are handed out as the file holds them.
TEST_F(FavouritesStoreTest, TheLoadedListKnowsWhetherTheFileWasReadWhole) {
  const std::vector<FeatureRow> all = {a_, b_, c_};
  const std::string sound = FavouritesFileOf(all);
  struct Case {
    const char* what;
    std::string bytes;
    bool read, whole;
    size_t shown;
  } cases[] = {
      {"sound", sound, true, true, 3},
      {"cut in the middle of record 3", sound.substr(0, 1052 + 2 * 786 + 400), true, false, 2},
      {"shorter than the header", sound.substr(0, 600), true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(File(), c.bytes);
    StoreHarness h(Path());
    h.Load();
    ASSERT_EQ(h.refills.size(), 1u);
    EXPECT_EQ(h.refills[0], std::make_pair(c.read, c.whole));
    EXPECT_EQ(h.store.FileRead(), c.read);
    EXPECT_EQ(h.store.FileReadWhole(), c.whole);
    EXPECT_EQ(h.store.FavouriteRecords(), std::vector<FeatureRow>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.shown)));
  }
  std::filesystem::remove(File());
  StoreHarness missing(Path());
  missing.Load();
  EXPECT_EQ(missing.refills, (std::vector<std::pair<bool, bool>>{{false, false}}));
}

TEST_F(FavouritesStoreTest, AFileGoneOrUnopenableAfterTheLoadChangesNothing) {
  WriteBytes(File(), FavouritesFileOf({a_, b_}));
  StoreHarness h(Path());
  h.Load();
  std::filesystem::remove(File());
  h.store.AddFavourite(c_);
  h.list.Select(0);
  h.store.RemoveFavourite();
  EXPECT_EQ(h.store.FavouriteRows(), (std::vector<FeatureRow>{a_, b_}));
  EXPECT_EQ(h.list.ItemCount(), 2);
  ASSERT_EQ(h.messages.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(File()));  // not recreated behind the user's back

  std::filesystem::create_directory(File());  // something that cannot be opened as a file
  h.store.AddFavourite(c_);
  h.store.RemoveFavourite();
  EXPECT_EQ(h.store.FavouriteRows(), (std::vector<FeatureRow>{a_, b_}));
  EXPECT_EQ(h.messages.size(), 4u);
}

TEST_F(FavouritesStoreTest, ARemovalRefusesWhenTheFileNoLongerHoldsThatFavourite) {
  WriteBytes(File(), FavouritesFileOf({a_, b_}));
  StoreHarness h(Path());
  h.Load();
  // Another program rewrote the file meanwhile.
  const std::string other = FavouritesFileOf({c_, a_});
  WriteBytes(File(), other);
  h.list.Select(1);
  h.store.RemoveFavourite();
  EXPECT_EQ(ReadBytes(File()), other);
  EXPECT_EQ(h.list.ItemCount(), 2);
  EXPECT_EQ(h.messages.size(), 1u);
}

TEST_F(FavouritesStoreTest, RecordsMarkedDeletedAreNeitherShownNorKept) {
  std::string bytes = FavouritesFileOf({a_, b_, c_});
  WriteInt32(bytes, 1052 + 786, -2);  // b_ marked deleted but not purged
  WriteBytes(File(), bytes);
  StoreHarness h(Path());
  h.Load();
  EXPECT_EQ(h.store.FavouriteRows(), (std::vector<FeatureRow>{a_, c_}));
  h.list.Select(1);
  h.store.RemoveFavourite();
  EXPECT_EQ(ReadBytes(File()), FileBytes(1, 4, {EncodeFavouriteRecord(1, a_)}));
  EXPECT_EQ(h.store.FavouriteRows(), (std::vector<FeatureRow>{a_}));
}

// A load that could not read the file leaves FavouriteRows empty; the next add reads the
// file first, so rows, list and file keep one order. When the file still cannot be read
// the add is refused like any other.
TEST_F(FavouritesStoreTest, AnAddAfterAFailedLoadReadsTheFileFirst) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> spoil;
  } cases[] = {
      {"no file at the load", [](const std::filesystem::path&) {}},
      {"a folder in its place at the load",
       [](const std::filesystem::path& file) { std::filesystem::create_directory(file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(File());
    c.spoil(File());
    StoreHarness h(Path());
    h.Load();
    ASSERT_EQ(h.messages.size(), 1u);  // the load failed and said so
    EXPECT_TRUE(h.store.FavouriteRows().empty());

    h.store.AddFavourite(c_);  // the file is still not there: refused, nothing changes
    EXPECT_EQ(h.messages.size(), 2u);
    EXPECT_TRUE(h.store.FavouriteRows().empty());
    EXPECT_EQ(h.list.ItemCount(), 0);

    std::filesystem::remove_all(File());
    WriteBytes(File(), FavouritesFileOf({a_, b_}));
    h.store.AddFavourite(c_);
    EXPECT_EQ(h.messages.size(), 2u);
    EXPECT_EQ(h.store.FavouriteRows(), (std::vector<FeatureRow>{a_, b_, c_}));
    EXPECT_EQ(h.ListTexts(), (std::vector<Text>{a_.功能名称, b_.功能名称, c_.功能名称}));
    EXPECT_EQ(ReadBytes(File()), FavouritesFileOf({a_, b_, c_}));
    // Read once: later adds append as usual.
    h.store.AddFavourite(a_);
    EXPECT_EQ(h.store.FavouriteRows(), (std::vector<FeatureRow>{a_, b_, c_, a_}));
    EXPECT_EQ(ReadBytes(File()), FavouritesFileOf({a_, b_, c_, a_}));
  }
}

// The rows reach FavouriteRows on the GUI thread only: a store without a way there does
// not load at all.
TEST_F(FavouritesStoreTest, TheLoadNeedsThePostHookAndRunsOnce) {
  WriteBytes(File(), FavouritesFileOf({a_}));
  MemoryListView list;
  std::vector<Text> told;
  FavouritesHooks hooks;
  hooks.messageBox = [&](const Text& text, const Text&) { told.push_back(text); };
  {
    FavouritesStore store(Path(), list, nullptr, hooks);
    EXPECT_FALSE(store.StartLoad());
    EXPECT_FALSE(store.Loaded());
    store.AddFavourite(b_);  // waits for a load that never comes
    EXPECT_TRUE(store.FavouriteRows().empty());
  }
  EXPECT_EQ(list.ItemCount(), 0);
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(ReadBytes(File()), FavouritesFileOf({a_}));

  StoreHarness h(Path());
  h.Load();
  EXPECT_FALSE(h.store.StartLoad());  // a second load would append the rows again
  h.gui.RunPending();
  EXPECT_EQ(h.store.FavouriteRows(), (std::vector<FeatureRow>{a_}));
  EXPECT_EQ(h.list.ItemCount(), 1);
}

// A file that counts millions of records in gigabytes (sparse here) is read only as far
// as the most records a file may hold, shown as damaged and never written.
TEST_F(FavouritesStoreTest, AHugeFileIsReadNoFurtherThanTheMostRecords) {
  const std::uint64_t count = 5000000;
  std::string bytes = FavouritesFileOf({a_, b_, c_});
  WriteInt32(bytes, kFavouritesCountOffset, static_cast<std::int32_t>(count));
  WriteBytes(File(), bytes);
  const std::uint64_t size = 1052 + count * 786;  // 3.9 GB
  ASSERT_TRUE(SetFileLength(File(), size));

  StoreHarness h(Path());
  h.Load();
  EXPECT_EQ(h.store.FavouriteRows(), (std::vector<FeatureRow>{a_, b_, c_}));  // the rest are blank
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_NE(h.messages[0].text.find(G("记录数超过 20000 条")), Text::npos) << GbkToUtf8(h.messages[0].text);
  h.store.AddFavourite(a_);
  h.list.Select(0);
  h.store.RemoveFavourite();
  EXPECT_EQ(h.messages.size(), 3u);
  EXPECT_EQ(FileLength(File()), size);
  std::ifstream in(File(), std::ios::binary);
  std::string start(bytes.size(), '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  EXPECT_EQ(start, bytes);
}

// A file the program wrote never holds more records than it reads back.
TEST_F(FavouritesStoreTest, AFullFileTakesNoMoreUntilOneIsRemoved) {
  std::vector<FeatureRow> rows(kFavouritesMaxRecords, a_);
  rows.back() = b_;
  const std::string full = FavouritesFileOf(rows);
  WriteBytes(File(), full);
  StoreHarness h(Path());
  h.Load();
  EXPECT_TRUE(h.messages.empty());
  ASSERT_EQ(h.store.FavouriteRows().size(), kFavouritesMaxRecords);
  h.store.AddFavourite(c_);
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_NE(h.messages[0].text.find(G("收藏已达 20000 条")), Text::npos) << GbkToUtf8(h.messages[0].text);
  EXPECT_EQ(h.store.FavouriteRows().size(), kFavouritesMaxRecords);
  EXPECT_TRUE(ReadBytes(File()) == full);

  h.list.Select(0);
  h.store.RemoveFavourite();
  h.store.AddFavourite(c_);
  EXPECT_EQ(h.messages.size(), 1u);
  ASSERT_EQ(h.store.FavouriteRows().size(), kFavouritesMaxRecords);
  EXPECT_EQ(h.store.FavouriteRows()[kFavouritesMaxRecords - 2], b_);
  EXPECT_EQ(h.store.FavouriteRows().back(), c_);
}

// 移出 waits for the file's lock handling window messages; a second 移出 of the same item
// arriving there is refused (the status says so) instead of removing the next favourite,
// or reading past the end of the list when the last one was picked. The first removes the
// favourite picked once the lock comes free.
TEST_F(FavouritesStoreTest, ASecondRemovalWhileTheFirstWaitsForTheLockIsRefused) {
  struct Case {
    int picked;
    std::vector<FeatureRow> left;
  };
  for (const Case& c : {Case{0, {b_, c_}}, Case{2, {a_, b_}}}) {
    SCOPED_TRACE(c.picked);
    WriteBytes(File(), FavouritesFileOf({a_, b_, c_}));
    GuiTaskQueue gui;
    MemoryListView list;
    std::vector<Text> statuses, messages;
    FavouritesFileLock held;
    FavouritesStore* store = nullptr;
    int waits = 0;
    FavouritesHooks hooks;
    hooks.messageBox = [&](const Text& text, const Text&) { messages.push_back(text); };
    hooks.showStatus = [&](const Text& text, int) { statuses.push_back(text); };
    hooks.whileLockWait = [&] {
      ++waits;
      if (waits == 1) store->RemoveFavourite();  // the second 移出, handled inside the wait
      if (waits == 5) held.Release();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    FavouritesStore favourites(Path(), list, [&](std::function<void()> task) { gui.Post(std::move(task)); }, hooks);
    store = &favourites;
    favourites.StartLoad();
    gui.RunUntil([&] { return favourites.Loaded(); }, std::chrono::seconds(20));
    ASSERT_TRUE(favourites.Loaded());

    FileAccess access = FileAccess::kFailed;
    held = FavouritesFileLock::Acquire(Path(), std::chrono::milliseconds(0), &access);
    ASSERT_TRUE(held.Held());
    list.Select(c.picked);
    favourites.RemoveFavourite();
    EXPECT_GE(waits, 5);
    EXPECT_FALSE(held.Held());
    EXPECT_EQ(favourites.FavouriteRows(), c.left);
    EXPECT_EQ(list.ItemCount(), 2);
    const std::string bytes = ReadBytes(File());  // the records are views into it
    const FavouritesContents contents = InspectFavourites(bytes);
    ASSERT_EQ(contents.records.size(), c.left.size());
    for (size_t i = 0; i < c.left.size(); ++i) EXPECT_EQ(DecodeFavouriteRecord(contents.records[i]), c.left[i]);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], G("提示：上一个收藏操作正在等待收藏文件，请稍候再试。"));
  }
}

}  // namespace

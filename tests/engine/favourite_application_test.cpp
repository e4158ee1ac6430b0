// Favourites saved in one run and applied in the next: read back from a real favourites
// file by a new store, applied to a real target process, and compared with the catalogue
// row itself applied to a target planted alike. The command-line tool lists them as a
// double-click would apply them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/feature_application.h"
#include "engine/in_memory_view.h"
#include "engine/message_pump.h"
#include "engine/value_encoding.h"
#include "feature_list/favourites_store.h"
#include "feature_list/gui_task_queue.h"
#include "feature_list/memory_list_view.h"
#include "tests/engine/memory_target.h"
#include "tests/gbk_literal.h"
#include "tests/long_catalogue_rows.h"

namespace {

std::string Hex(const std::string& bytes) {
  std::string hex;
  char digits[3];
  for (unsigned char b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    hex += digits;
  }
  return hex;
}

// What a target holds for a row: the bytes of every search text and, for a search longer
// than the 20 bytes a record keeps, the bytes of its first 20 characters followed by one
// byte that differs from the whole search's: a place only the cut text would find.
std::vector<std::string> PlantsFor(const FeatureRow& row) {
  const ValueKind kind = *ValueKindOfType(row.类型);
  std::vector<std::string> plants;
  for (int k = 1; k <= FeatureRow::kPairs; ++k) {
    const Text& search = row.Search(k);
    if (search.empty()) continue;
    const std::string whole = EncodeValue(kind, search);
    plants.push_back(Hex(whole));
    if (search.size() > 20) {
      std::string decoy = EncodeValue(kind, search.substr(0, 20));
      decoy += static_cast<char>(~whole[decoy.size()]);
      plants.push_back(Hex(decoy));
    }
  }
  return plants;
}

// A favourites file of its own, removed at the end.
class FavouritesFile {
 public:
  FavouritesFile() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("favourite_application_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
             "_" + std::to_string(++counter) + ".edb");
    EXPECT_EQ(EnsureFavouritesFile(Path()), FavouritesStatus::kOk);
  }
  ~FavouritesFile() { std::filesystem::remove(path_); }
  Text Path() const { return path_.string(); }  // ASCII

 private:
  std::filesystem::path path_;
};

// A store over a list held in memory, loaded as the main window loads it.
class LoadedStore {
 public:
  explicit LoadedStore(const Text& path)
      : store_(path, list_, [this](std::function<void()> task) { gui_.Post(std::move(task)); }, {}) {
    store_.StartLoad();
    gui_.RunUntil([this] { return store_.Loaded(); }, std::chrono::seconds(120));
  }
  FavouritesStore& store() { return store_; }

 private:
  GuiTaskQueue gui_;
  MemoryListView list_;
  FavouritesStore store_;
};

struct Applied {
  bool targetReady = false;
  std::string before, after;  // the target's planted block
  ApplyOutcome outcome;
  Text status;
  std::vector<InMemoryModificationView::Row> restoreRows;
  bool busyAfter = true;
};

// rows[position - 1] applied, as a double-click applies it, to a new target holding `plants`.
Applied ApplyToNewTarget(const std::vector<FeatureRow>& rows, int position, const std::vector<std::string>& plants) {
  Applied a;
  MemoryTarget target(plants, HelperProgramPath("row_target"));
  a.targetReady = target.Ready();
  if (!a.targetReady) return a;
  const TargetRange block = target.Region("rows");
  a.before = target.ReadBack(block);
  InMemoryModificationView view;
  ProcessMemory engine;
  MainModifier modifier(view, engine, [&] { return IdentifyProcess(target.Pid()); });
  modifier.SetApplyBusy(true);
  a.outcome = modifier.ApplyFeature(position, rows);
  a.after = target.ReadBack(block);
  a.status = view.StatusText();
  a.restoreRows = view.RestoreRows();
  a.busyAfter = modifier.ApplyBusy();
  return a;
}

TEST(FavouriteApplication, AfterARestartAFavouriteWritesWhatItsCatalogueRowWrites) {
  const std::vector<FeatureRow> rows = LongAndFittingCatalogueRows();
  FavouritesFile file;
  {
    LoadedStore first(file.Path());
    for (const FeatureRow& row : rows) first.store().AddFavourite(row);
  }
  LoadedStore next(file.Path());
  const std::vector<FeatureRow>& favourites = next.store().FavouriteRows();
  ASSERT_EQ(favourites.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(GbkToUtf8(rows[i].功能名称));
    EXPECT_EQ(favourites[i], rows[i]);
    const std::vector<std::string> plants = PlantsFor(rows[i]);
    const Applied favourite = ApplyToNewTarget(favourites, static_cast<int>(i) + 1, plants);
    const Applied row = ApplyToNewTarget({rows[i]}, 1, plants);
    ASSERT_TRUE(favourite.targetReady && row.targetReady) << "row_target did not start";
    EXPECT_NE(row.after, row.before);  // the row changes the target
    EXPECT_EQ(favourite.after, row.after);
    EXPECT_EQ(favourite.status, G("提示：") + rows[i].功能名称 + G(" ━ 已修改完成！"));
    EXPECT_EQ(favourite.restoreRows, row.restoreRows);
  }
}

// Records that no catalogue row explains: one that lost part of a text writes nothing and
// says why; one whose texts are whole applies as it was saved.
TEST(FavouriteApplication, RecordsThatNoCatalogueRowExplains) {
  const FeatureRow attack = CatalogueRowNamed(*WholeCatalogue(), G("修改攻击（图内修改）"));
  ASSERT_FALSE(attack.搜索1.empty());
  FeatureRow cut = attack;
  cut.功能名称 = G("自制攻击");
  FeatureRow handMade;
  handMade.功能名称 = G("自制文本");
  handMade.类型 = G("文本型");
  handMade.搜索1 = "HandMadeSearch";
  handMade.替换1 = "HandMadeChange";
  handMade.使用说明 = G("提示：自制");

  FavouritesFile file;
  {
    LoadedStore first(file.Path());
    first.store().AddFavourite(cut);
    first.store().AddFavourite(handMade);
  }
  LoadedStore next(file.Path());
  const std::vector<FeatureRow>& favourites = next.store().FavouriteRows();
  ASSERT_EQ(favourites.size(), 2u);
  EXPECT_TRUE(favourites[0].cannotApply);
  EXPECT_EQ(favourites[0].搜索1, attack.搜索1.substr(0, 20));
  EXPECT_EQ(favourites[1], handMade);

  const Applied refused = ApplyToNewTarget(favourites, 1, PlantsFor(attack));
  ASSERT_TRUE(refused.targetReady);
  EXPECT_TRUE(refused.outcome.cannotApply);
  EXPECT_TRUE(refused.outcome.pairs.empty());
  EXPECT_EQ(refused.after, refused.before);
  EXPECT_EQ(refused.status, CannotApplyStatus(cut.功能名称));
  EXPECT_EQ(refused.status, G("提示：自制攻击 ━ 这个收藏保存得不完整，无法修改，请从功能列表重新收藏。"));
  EXPECT_FALSE(refused.busyAfter);

  const Applied asStored = ApplyToNewTarget(favourites, 2, {Hex("HandMadeSearch")});
  ASSERT_TRUE(asStored.targetReady);
  EXPECT_FALSE(asStored.outcome.cannotApply);
  EXPECT_NE(asStored.after.find("HandMadeChange"), std::string::npos);
  EXPECT_EQ(asStored.after.find("HandMadeSearch"), std::string::npos);
}

// Lines of quelmar-cli's output for `args`, and its exit status.
int RunCli(const std::vector<std::string>& args, std::vector<std::string>& lines) {
  ChildProcess cli(HelperProgramPath("quelmar-cli"), args);
  if (!cli.Started()) {
    lines.push_back("(not started: " + cli.StartError() + ")");
    return -1;
  }
  std::string line;
  while (cli.ReadLine(line)) lines.push_back(line);
  return cli.Finish();
}

TEST(FavouritesCli, ListShowsWhatADoubleClickAppliesAndMarksWhatCannotBeApplied) {
  const std::string cli = HelperProgramPath("quelmar-cli");
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::u8path(cli))) << cli << " is missing: the build puts it there";
  const FeatureRow attack = CatalogueRowNamed(*WholeCatalogue(), G("修改攻击（图内修改）"));
  FeatureRow cut = attack;
  cut.功能名称 = G("自制攻击");
  FavouritesFile file;
  {
    LoadedStore store(file.Path());
    store.store().AddFavourite(attack);
    store.store().AddFavourite(cut);
  }
  std::vector<std::string> lines;
  ASSERT_EQ(RunCli({"favourites", file.Path(), "list"}, lines), 0);
  ASSERT_EQ(lines.size(), 2u);
  auto fields = [](std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> out;
    for (size_t start = 0;;) {
      const size_t tab = line.find('\t', start);
      out.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) return out;
      start = tab + 1;
    }
  };
  const std::vector<std::string> whole = fields(lines[0]), flagged = fields(lines[1]);
  ASSERT_EQ(whole.size(), 14u);
  ASSERT_EQ(flagged.size(), 14u);
  EXPECT_EQ(whole[0], "修改攻击（图内修改）");
  EXPECT_EQ(whole[2], GbkToUtf8(attack.搜索1));
  EXPECT_EQ(whole[3], GbkToUtf8(attack.替换1));
  EXPECT_EQ(whole[13], "");
  EXPECT_EQ(flagged[0], "自制攻击");
  EXPECT_EQ(flagged[2], attack.搜索1.substr(0, 20));
  EXPECT_EQ(flagged[13], "cannot apply");

  lines.clear();
  ASSERT_EQ(RunCli({"favourites", file.Path(), "list", "--json"}, lines), 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\"搜索1\":\"" + GbkToUtf8(attack.搜索1) + "\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"cannotApply\":false}"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\"cannotApply\":true}"), std::string::npos) << lines[1];
}

}  // namespace

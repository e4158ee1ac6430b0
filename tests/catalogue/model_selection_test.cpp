// The category and sub-feature handlers: entries, keys, and the rows each selection
// produces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/categories.h"
#include "catalogue/generate_all.h"
#include "catalogue/selection.h"
#include "tests/gbk_literal.h"

namespace {

// Converts UTF-8 names to GBK so that lists compare directly with the handlers' output.
std::vector<Text> GbkAll(const std::vector<std::string>& utf8) {
  std::vector<Text> out;
  for (const std::string& s : utf8) out.push_back(G(s));
  return out;
}

// Selecting category, then (when given) one of its entries, as the window would.
std::optional<GeneratorStart> Select(const std::string& category, const std::string& entry = "") {
  // The category handler alone already gives the start for entry 0, so an entry is looked up only
  // when one is given.
  SelectionResponse onCategory = OnCategoryChanged(kCategoryCount, G(category));
  if (entry.empty()) return onCategory.start;
  const std::vector<Text>& entries = onCategory.subFeatures;
  // index stays -1 when the entry is not listed; the EXPECT reports it, and the handler is still
  // called with -1.
  int index = -1;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i] == G(entry)) index = static_cast<int>(i);
  EXPECT_GE(index, 0) << entry;
  return OnSubFeatureChanged(static_cast<int>(entries.size()), G(category), G(entry), index).start;
}

TEST(CatalogueModel, CategoriesInComboOrder) {
  EXPECT_EQ(CategoryNames(),
            GbkAll({"全部功能", "基础修改", "逆天修改", "人物修改", "爆率修改", "宠物修改", "丹炉修改", "合成修改",
                    "掉落物修改", "玄铁反串合成", "神秘商店修改", "珍珠商店修改", "勋章开物品修改"}));
  // Lookup is by the exact name: a shortened name gives nullopt.
  EXPECT_EQ(CategoryNamed(G("玄铁反串合成")), Category::Reverse);
  EXPECT_EQ(CategoryNamed(G("玄铁反串")), std::nullopt);
}

TEST(CatalogueModel, SynthesisEntriesAreTheLinesOfSynthesisList) {
  SelectionResponse r = OnCategoryChanged(kCategoryCount, G("合成修改"));
  EXPECT_TRUE(r.resetSearch);
  EXPECT_TRUE(r.refillSubFeatures);
  EXPECT_EQ(r.subFeatures,
            GbkAll({"全部合成修改", "青云剑", "枯叶灵", "宣花葫芦", "紫金铃铛", "太极八卦", "通天赦令", "土灵珠",
                    "混元珍珠伞", "一品生命丹", "史诗转轮王时装", "史诗牛魔王时装", "花宴", "史诗神秘商人时装",
                    "史诗天庭战神时装"}));
  ASSERT_TRUE(r.start);
  // Choosing the category starts its first entry, with that entry's text as the key.
  EXPECT_EQ(*r.start, (GeneratorStart{Category::Synthesis, G("全部合成修改")}));
}

TEST(CatalogueModel, KeysPassedForEntries) {
  struct Case {
    const char* category;
    const char* entry;
    Category generator;
    const char* key;
  } cases[] = {
      {"逆天修改", "逆天一键", Category::Defiance, "逆天一键"},
      {"爆率修改", "BOSS爆率", Category::DropRate, "BOSS爆率"},
      {"玄铁反串合成", "反串_花宴", Category::Reverse, "花宴"},
      {"玄铁反串合成", "全部反串修改", Category::Reverse, "全部反串修改"},
      {"神秘商店修改", "第1、2、3格", Category::MysteryShop, "4"},
      {"神秘商店修改", "第4格", Category::MysteryShop, "6"},
      {"神秘商店修改", "第5格", Category::MysteryShop, "578"},
      {"珍珠商店修改", "第3格", Category::PearlShop, "3"},
      {"珍珠商店修改", "第5格", Category::PearlShop, "5"},
      {"勋章开物品修改", "钻石勋章开出", Category::Medal, "钻石勋章开出"},
  };
  // Keys are not always the entry text: reverse entries drop their "反串_" prefix, and shop cells
  // map to keys such as "578" for 第5格.
  for (const Case& c : cases) {
    std::optional<GeneratorStart> start = Select(c.category, c.entry);
    ASSERT_TRUE(start) << c.entry;
    EXPECT_EQ(*start, (GeneratorStart{c.generator, G(c.key)})) << c.entry;
  }
  // an entry the mystery shop does not list starts nothing
  EXPECT_FALSE(OnSubFeatureChanged(3, G("神秘商店修改"), G("第6格"), 2).start);
}

TEST(CatalogueModel, AllAndBasicAreStartedByTheCategoryHandlerOnly) {
  for (const char* category : {"全部功能", "基础修改"}) {
    SelectionResponse r = OnCategoryChanged(kCategoryCount, G(category));
    EXPECT_TRUE(r.resetSearch);
    ASSERT_EQ(r.subFeatures.size(), 1u);
    ASSERT_TRUE(r.start);
    // Both categories start with an empty key, which makes their generators produce every section.
    EXPECT_EQ(r.start->key, "");
    // choosing the only entry again stops the run and starts nothing
    SelectionResponse again = OnSubFeatureChanged(1, G(category), r.subFeatures[0], 0);
    EXPECT_TRUE(again.resetSearch);
    EXPECT_FALSE(again.start);
  }
  EXPECT_EQ(OnCategoryChanged(kCategoryCount, G("全部功能")).subFeatures, GbkAll({"全部功能"}));
  EXPECT_EQ(OnCategoryChanged(kCategoryCount, G("基础修改")).subFeatures, GbkAll({"全部基础修改"}));
}

TEST(CatalogueModel, UnknownCategoryEmptiesTheSubFeatureBox) {
  SelectionResponse r = OnCategoryChanged(kCategoryCount, G("没有的分类"));
  EXPECT_TRUE(r.resetSearch);
  EXPECT_TRUE(r.refillSubFeatures);
  EXPECT_TRUE(r.subFeatures.empty());
  EXPECT_FALSE(r.start);
  // boxes without entries leave the search alone
  EXPECT_FALSE(OnCategoryChanged(0, G("没有的分类")).resetSearch);
  EXPECT_FALSE(OnSubFeatureChanged(0, G("逆天修改"), "", -1).resetSearch);
}

// Every entry of every category, with the rows that selecting it produces.
TEST(CatalogueModel, RowCountsForEveryEntry) {
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::size_t>>>> table = {
      {"全部功能", {{"全部功能", 2573}}},
      {"基础修改", {{"全部基础修改", 5}}},
      {"逆天修改", {{"全部逆天修改", 53}, {"无限系列", 21}, {"逆天一键", 26}, {"逆天异次元头衔", 6}}},
      {"人物修改", {{"人物转职", 12}, {"人物装备互穿", 4}, {"人物技能修改", 44}}},
      {"爆率修改", {{"全部爆率", 58}, {"小怪爆率", 3}, {"BOSS爆率", 54}, {"摇光石爆率", 1}}},
      {"宠物修改",
       {{"火猿修改", 16}, {"精灵修改", 24}, {"宠物形态修改", 38}, {"宠物技能修改", 198}, {"宠物属性修改", 5}}},
      {"丹炉修改",
       {{"全部丹炉修改", 66}, {"强化修改", 3}, {"允许强化", 3}, {"允许重铸", 6}, {"装备错位", 13},
        {"打造不费材料", 41}}},
      {"合成修改",
       {{"全部合成修改", 736}, {"青云剑", 32}, {"枯叶灵", 32}, {"宣花葫芦", 83}, {"紫金铃铛", 83},
        {"太极八卦", 83}, {"通天赦令", 83}, {"土灵珠", 40}, {"混元珍珠伞", 40}, {"一品生命丹", 59},
        {"史诗转轮王时装", 51}, {"史诗牛魔王时装", 51}, {"花宴", 33}, {"史诗神秘商人时装", 33},
        {"史诗天庭战神时装", 33}}},
      {"掉落物修改",
       {{"普通小怪掉落", 174}, {"巨灵神掉落", 31}, {"李靖掉落", 58}, {"金银角大王掉落", 32}, {"杨戬掉落", 40},
        {"增长天王掉落", 82}, {"赤月神君掉落", 30}}},
      {"玄铁反串合成",
       {{"全部反串修改", 252}, {"反串_青云剑", 33}, {"反串_三级昆仑玉", 84}, {"反串_混元珍珠伞", 41},
        {"反串_一品生命丹", 60}, {"反串_花宴", 34}}},
      {"神秘商店修改", {{"第1、2、3格", 81}, {"第4格", 59}, {"第5格", 116}}},
      {"珍珠商店修改", {{"第1格", 40}, {"第2格", 59}, {"第3格", 40}, {"第4格", 51}, {"第5格", 59}}},
      {"勋章开物品修改", {{"黄金勋章开出", 59}, {"钻石勋章开出", 51}}},
  };
  // One table entry per category, so adding a category fails here until its counts are listed.
  ASSERT_EQ(table.size(), static_cast<std::size_t>(kCategoryCount));
  for (const auto& [category, entries] : table) {
    SCOPED_TRACE(category);
    SelectionResponse r = OnCategoryChanged(kCategoryCount, G(category));
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.first);
    EXPECT_EQ(r.subFeatures, GbkAll(names));  // every entry, in order
    // the category handler runs entry 0
    ASSERT_TRUE(r.start);
    // Entry 0 is checked through the category handler's start; 全部功能 and 基础修改 stop after that,
    // because their sub-feature handler starts nothing.
    EXPECT_EQ(GenerateRows(*r.start).size(), entries[0].second);
    if (category == "全部功能" || category == "基础修改") continue;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::optional<GeneratorStart> start =
          OnSubFeatureChanged(static_cast<int>(entries.size()), G(category), G(entries[i].first),
                              static_cast<int>(i)).start;
      ASSERT_TRUE(start) << entries[i].first;
      EXPECT_EQ(GenerateRows(*start).size(), entries[i].second) << entries[i].first;
    }
  }
}

TEST(CatalogueModel, GenerateAllRunsEveryGeneratorInOrder) {
  using Keyed = void (*)(const Text&, bool, GeneratorRun&);
  // nullptr stands for GenerateBasic, which takes no key; the counts add up to 2573, and per
  // generator they match its entries, e.g. 16+24+38+198+5 = 281 for pets.
  const std::pair<Keyed, std::size_t> inOrder[] = {
      {nullptr, 5},   {GenerateDefiance, 53},   {GenerateCharacter, 60}, {GenerateDropRate, 58},
      {GeneratePet, 281}, {GenerateFurnace, 66}, {GenerateSynthesis, 736}, {GenerateDrops, 447},
      {GenerateReverse, 252}, {GenerateMysteryShop, 256}, {GeneratePearlShop, 249}, {GenerateMedal, 110}};
  std::vector<FeatureRow> expected;
  for (const auto& [generate, count] : inOrder) {
    GeneratorRun part;
    if (generate) {
      // An empty key with accumulating set makes each generator add all its sections, as
      // GenerateAll does.
      generate(Text(), true, part);
    } else {
      GenerateBasic(true, part);
    }
    EXPECT_EQ(part.rows.size(), count);
    expected.insert(expected.end(), part.rows.begin(), part.rows.end());
  }
  GeneratorRun all;
  GenerateAll(all);
  ASSERT_EQ(all.rows.size(), 2573u);
  // GenerateAll must equal the concatenation in exactly this order, row for row.
  EXPECT_TRUE(all.rows == expected);
  EXPECT_TRUE(GenerateRows(GeneratorStart{Category::All, Text()}) == expected);

  // 爆率 appears once: the 58 rows of DropRateTable, 罗宣 twice
  int luoxuan = 0;
  for (const FeatureRow& r : all.rows) luoxuan += r.功能名称 == G("罗宣100%爆率");
  // Two matches means the drop-rate rows were added once; adding them twice would give 4.
  EXPECT_EQ(luoxuan, 2);
  // the drops generator names its boss inside 全部功能 too
  bool yangjian = false;
  for (const FeatureRow& r : all.rows)
    yangjian = yangjian || r.使用说明.rfind(G("提示：建议先修改杨戬掉落爆率，然后开始修改，修改完成后去打副本，掉落【"), 0) == 0;
  EXPECT_TRUE(yangjian);
}

// What holds for every generated row: a name, one of the three types, pairs from pair 1
// upward without gaps, a replacement for every search.
TEST(CatalogueModel, EveryRowIsWellFormed) {
  const std::vector<Text> types = GbkAll({"文本型", "字节数组", "双浮点数"});
  GeneratorRun all;
  GenerateAll(all);
  for (const FeatureRow& r : all.rows) {
    SCOPED_TRACE(GbkToUtf8(r.功能名称));
    EXPECT_FALSE(r.功能名称.empty());
    EXPECT_NE(std::find(types.begin(), types.end(), r.类型), types.end());
    EXPECT_FALSE(r.搜索1.empty());
    bool ended = false;
    // Once a search is empty, every later search must be empty too, and each empty search must
    // have an empty replace.
    for (int k = 1; k <= 5; ++k) {
      if (r.Search(k).empty()) {
        ended = true;
        EXPECT_TRUE(r.Replace(k).empty());
      } else {
        EXPECT_FALSE(ended) << "gap before pair " << k;
        EXPECT_FALSE(r.Replace(k).empty());
      }
    }
    EXPECT_FALSE(r.使用说明.empty());
  }
}

}  // namespace

// ItemCodeTable and the recipe lists as carried: line format, counts per code length,
// order, uniqueness, the lines the generators rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/table_reader.h"
#include "data/carried_data.h"
#include "feature_list/first_letter_search.h"
#include "tests/gbk_literal.h"

namespace {

// On a line without the "--[" and "]--" markers, name and code stay empty and length stays 0,
// while line always keeps the raw text for failure messages.
struct ItemLine {
  Text name;
  int length = 0;
  Text code;
  Text line;
};

// Splits a carried table at CR LF; `terminated` tells whether its last line has one.
std::vector<Text> Lines(std::string_view table, bool* terminated) {
  // A trailing empty element is taken as the sign of a final CR LF and is removed, so callers see
  // only real lines.
  std::vector<Text> lines = SplitLines(Text(table));
  *terminated = !lines.empty() && lines.back().empty();
  if (*terminated) lines.pop_back();
  return lines;
}

// name "--[" N "]--" code, N the code's length; the name is everything before the last
// "--[" so that names with brackets ("[3级]") still parse.
ItemLine Parse(const Text& line) {
  ItemLine item;
  item.line = line;
  // rfind takes the last marker, so "水魔爆技能书[3级]--[7]--smbjns3" gives the name up to "[3级]", length
  // 7 and code "smbjns3".
  const size_t open = line.rfind("--[");
  // The search for "]--" starts at open, so a bracket inside the name is never taken as the close;
  // when open is npos, the search from 0 only feeds the check below.
  const size_t close = line.find("]--", open == Text::npos ? 0 : open);
  if (open == Text::npos || close == Text::npos) return item;
  item.name = line.substr(0, open);
  // atoi gives 0 for non-digits, so ExpectWellFormed's length check then fails for any non-empty
  // code.
  item.length = std::atoi(line.substr(open + 3, close - open - 3).c_str());
  item.code = line.substr(close + 3);
  return item;
}

std::vector<ItemLine> ItemLines(std::string_view table) {
  bool terminated = false;
  std::vector<ItemLine> items;
  for (const Text& line : Lines(table, &terminated)) items.push_back(Parse(line));
  // The code tables end every line with CR LF, while SynthesisList and ReverseRecipeTable must
  // not, as their tests check.
  EXPECT_TRUE(terminated) << "every line, the last included, ends with CR LF";
  return items;
}

bool EndsWith(const Text& text, const Text& tail) {
  // Sizes are compared first, so the subtraction cannot underflow for a text shorter than tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Line format, code alphabet, stated length, unique names and codes.
void ExpectWellFormed(const std::vector<ItemLine>& items) {
  // Names and codes must each be unique across the table; insert returns false on a repeat, and
  // the message names that line.
  std::set<Text> names, codes;
  for (const ItemLine& item : items) {
    EXPECT_FALSE(item.name.empty()) << GbkToUtf8(item.line);
    EXPECT_EQ(static_cast<size_t>(item.length), item.code.size()) << GbkToUtf8(item.line);
    // Codes may only hold lowercase letters, digits and underscore, so a stray CR or uppercase
    // byte fails here.
    EXPECT_TRUE(std::all_of(item.code.begin(), item.code.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    })) << GbkToUtf8(item.line);
    EXPECT_TRUE(names.insert(item.name).second) << "name twice: " << GbkToUtf8(item.line);
    EXPECT_TRUE(codes.insert(item.code).second) << "code twice: " << GbkToUtf8(item.line);
  }
}

std::map<int, int> CountsByLength(const std::vector<ItemLine>& items) {
  std::map<int, int> counts;
  // Lengths that never occur are absent from the map, so comparing with a literal map also proves
  // that no other length is present, such as 10 in ItemCodeTable.
  for (const ItemLine& item : items) ++counts[item.length];
  return counts;
}

bool HasLine(const std::vector<ItemLine>& items, const std::string& utf8) {
  const Text line = G(utf8);
  return std::any_of(items.begin(), items.end(), [&](const ItemLine& i) { return i.line == line; });
}

TEST(ItemCodeTable, LinesByCodeLengthInOrder) {
  const auto items = ItemLines(CarriedTable("ItemCodeTable"));
  // 334 is the sum of the per-length counts below: 33+84+41+60+52+34+13+8+8+1.
  ASSERT_EQ(items.size(), 334u);
  ExpectWellFormed(items);
  EXPECT_EQ(CountsByLength(items), (std::map<int, int>{{3, 33}, {4, 84}, {5, 41}, {6, 60}, {7, 52},
                                                       {8, 34}, {9, 13}, {11, 8}, {12, 8}, {16, 1}}));
  // Only lengths are compared, so lines must be grouped by non-decreasing length, while the order
  // within one length is not checked.
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end(),
                             [](const ItemLine& a, const ItemLine& b) { return a.length < b.length; }));
  EXPECT_EQ(items.front().line, G("虬龙棍--[3]--qlg"));
  for (const char* telling :
       {"青云剑--[3]--qyj", "玄铁--[4]--wpxt", "通天赦令--[4]--ttsl", "土灵珠碎片--[5]--tlzsp",
        "一级强化石--[6]--wpqhs1", "胃土耙制作书--[6]--wtpzzs", "火魔斩技能书--[7]--hmzjns2",
        "花宴--[8]--cs_sp_hy", "传说琉璃制作书--[12]--cs_wq_ll_zzs"})
    EXPECT_TRUE(HasLine(items, telling)) << telling;
  // The first line of a length is the first candidate of the sections of that length.
  EXPECT_EQ(ItemsOfLength("4").front().name, G("天殇"));
  EXPECT_EQ(ItemsOfLength("4").front().code, "xlts");
  EXPECT_EQ(ItemsOfLength("7").front().name, G("龙女的眼泪"));
  EXPECT_EQ(ItemsOfLength("7").front().code, "wplvdyl");
  // ItemCodeTable has no length-10 line, so this lookup must come back empty.
  EXPECT_TRUE(ItemsOfLength("10").empty());
}

TEST(ItemCodeTable, BlueprintsNameTheirItem) {
  const auto items = ItemLines(CarriedTable("ItemCodeTable"));
  const Text blueprint = G("制作书");
  int count = 0;
  for (const ItemLine& item : items) count += EndsWith(item.name, blueprint);
  EXPECT_EQ(count, 41);
  // The regex counts the same 41 lines as the suffix scan; its \r makes each match end at a line's
  // CR LF.
  EXPECT_EQ(TableMatches::OfTable("ItemCodeTable", G("(.*?)制作书--\\[(\\d+)\\]--(.*?)\\r")).Count(), 41);
}

// The base codes of the code-swap sections: present ones are swapped away, and of the
// fourth mystery-shop cell's five only the first exists.
TEST(ItemCodeTable, BaseCodesOfTheCodeSwapSections) {
  const auto items = ItemLines(CarriedTable("ItemCodeTable"));
  std::map<Text, int> lengthOf;
  // operator[] on a missing code yields 0, which fails the length check below; the absent codes
  // are tested with count, so they add no entry.
  for (const ItemLine& item : items) lengthOf[item.code] = item.length;
  const std::map<int, std::vector<const char*>> present = {
      {3, {"qlg", "qyj", "xhc", "xhp"}},
      {4, {"wpxt", "wpsc", "wptm", "xlts", "ttsl", "qybd", "qyfp", "qysz", "kly2", "kly3"}},
      {5, {"slzsp", "hlzsp", "flzsp", "llzsp", "tlzsp", "wplwl", "ptdcz", "ptddp", "ptdcp", "ptdjs",
           "ptdcs", "shsjt", "hyzzs"}},
      {6, {"wpqhs1", "gcxdyy", "ptdxzg", "ptdyyc", "ptdxzf", "wpst_1", "llyzzs", "wpsmd1", "wtpzzs"}},
      {7, {"wplvdyl", "ptnmwsz", "hmzjns2", "tmcjns2", "mdsjns2", "smbjns2", "mmwjns2"}},
      {8, {"cs_sp_hy", "ptsmsrsz", "yjpyansp", "yjpyinsp", "cs_wq_qs", "cs_wq_rc", "cs_wq_yt",
           "cs_wq_ll"}}};
  for (const auto& [length, codes] : present)
    for (const char* code : codes) EXPECT_EQ(lengthOf[code], length) << code;
  for (const char* absent : {"wpgjs1", "wpfys1", "wpsms1", "wpmfs1"})
    EXPECT_EQ(lengthOf.count(absent), 0u) << absent;
}

// The product lookup takes the first line whose name ends with the product's name: it
// must be the product's own line, of the length its row count implies.
TEST(ItemCodeTable, EverySynthesisProductIsFoundWithItsLength) {
  bool terminated = true;
  const auto products = Lines(CarriedTable("SynthesisList"), &terminated);
  // The final SynthesisList line has no CR LF, so Lines must report terminated as false.
  EXPECT_FALSE(terminated) << "the list's last line has no CR LF";
  const std::vector<std::pair<std::string, const char*>> expected = {
      {"全部合成修改", ""}, {"青云剑", "3"}, {"枯叶灵", "3"}, {"宣花葫芦", "4"}, {"紫金铃铛", "4"},
      {"太极八卦", "4"}, {"通天赦令", "4"}, {"土灵珠", "5"}, {"混元珍珠伞", "5"}, {"一品生命丹", "6"},
      {"史诗转轮王时装", "7"}, {"史诗牛魔王时装", "7"}, {"花宴", "8"}, {"史诗神秘商人时装", "8"},
      {"史诗天庭战神时装", "8"}};
  ASSERT_EQ(products.size(), expected.size());
  const auto items = ItemLines(CarriedTable("ItemCodeTable"));
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(products[i], G(expected[i].first)) << i;
    // Entry 0 is the all-products choice and has no item line: its looked-up length is empty, and
    // the own-line check is skipped for it.
    const ItemLookup found = LookUpItem(products[i]);
    EXPECT_EQ(found.length, expected[i].second) << expected[i].first;
    if (i == 0) continue;
    // An exact name match finds the product's own line; if an earlier, longer name ended with the
    // product's name, the lookup would return that line's code and fail here.
    const auto own = std::find_if(items.begin(), items.end(),
                                  [&](const ItemLine& item) { return item.name == products[i]; });
    ASSERT_NE(own, items.end()) << expected[i].first;
    EXPECT_EQ(found.code, own->code) << expected[i].first << " found on another line";
  }
}

TEST(ItemCodeTable, EveryReverseIngredientIsAnItemOfLengthFour) {
  bool terminated = true;
  const auto recipes = Lines(CarriedTable("ReverseRecipeTable"), &terminated);
  EXPECT_FALSE(terminated);
  const std::vector<std::string> expected = {
      "青云剑=青云冰刀+青云法袍+青云手镯", "三级昆仑玉=二级昆仑玉+", "混元珍珠伞=混元龙铠+混元雷叉+混元灵杖",
      "一品生命丹=硫磺+仙茅+鲮鲤", "花宴=不朽花翼+破幻花链+镇魂花坠"};
  ASSERT_EQ(recipes.size(), expected.size());
  const auto items = ItemLines(CarriedTable("ItemCodeTable"));
  int ingredients = 0;
  for (size_t i = 0; i < recipes.size(); ++i) {
    EXPECT_EQ(recipes[i], G(expected[i]));
    // Ingredients follow '=' and are split at '+'; the trailing '+' in "三级昆仑玉=二级昆仑玉+" leaves start
    // equal to the size, so no empty name is counted.
    const Text after = recipes[i].substr(recipes[i].find('=') + 1);
    size_t start = 0;
    while (start < after.size()) {
      size_t plus = after.find('+', start);
      if (plus == Text::npos) plus = after.size();
      const Text name = after.substr(start, plus - start);
      start = plus + 1;
      ++ingredients;
      const auto own = std::find_if(items.begin(), items.end(),
                                    [&](const ItemLine& item) { return item.name == name; });
      ASSERT_NE(own, items.end()) << GbkToUtf8(name);
      EXPECT_EQ(own->length, 4) << GbkToUtf8(name);
      // Looking the ingredient up with length "4" must give the code of its own line.
      EXPECT_EQ(LookUpItemCode(name, "4"), own->code) << GbkToUtf8(name);
    }
  }
  // 13 is 3+1+3+3+3 over the five recipes; the second recipe has one ingredient.
  EXPECT_EQ(ingredients, 13);
}

// Lines 4 to 6 of the title steps swap 花宴's code for a title's code of equal length,
// and line 3 turns 一品生命丹's herbs into 花宴's ingredients.
TEST(ItemCodeTable, TitleStepItems) {
  const auto items = ItemLines(CarriedTable("ItemCodeTable"));
  int titles = 0;
  // The bool adds as 0 or 1, counting length-8 names that end in 头衔.
  for (const ItemLine& item : items) titles += item.length == 8 && EndsWith(item.name, G("头衔"));
  EXPECT_GE(titles, 3);
  for (const char* line : {"仙茅--[4]--wpxm", "鲮鲤--[4]--wpll", "硫磺--[4]--wplh", "镇魂花坠--[4]--zhhz",
                           "破幻花链--[4]--phhl", "不朽花翼--[4]--bxhy", "白骨清明头衔--[6]--bgqmtx"})
    EXPECT_TRUE(HasLine(items, line)) << line;
}

TEST(RecipeTable, EveryLineEndsWithCrLf) {
  bool terminated = false;
  // Unlike the two lists above, RecipeTable ends its last line with CR LF.
  const auto lines = Lines(CarriedTable("RecipeTable"), &terminated);
  EXPECT_TRUE(terminated);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines.front(), G("青云剑=青云冰刀+青云法袍+青云手镯"));
  EXPECT_EQ(lines[6], G("土灵珠=3个土灵珠碎片"));
  EXPECT_EQ(lines.back(), G("史诗天庭战神时装=3个精良天庭战神时装"));
}

TEST(CodeViewerTable, LinesGroupedByKind) {
  const auto items = ItemLines(CarriedTable("CodeViewerTable"));
  ASSERT_EQ(items.size(), 396u);
  ExpectWellFormed(items);
  EXPECT_EQ(CountsByLength(items),
            (std::map<int, int>{{3, 34}, {4, 85}, {5, 43}, {6, 75}, {7, 54}, {8, 64}, {9, 14},
                                {10, 10}, {11, 8}, {12, 8}, {16, 1}}));
  EXPECT_EQ(items.front().line, G("虬龙棍--[3]--qlg"));
  EXPECT_EQ(items.back().line, G("炎马--[9]--roomhorse"));
  for (const char* telling : {"天殇--[4]--xlts", "龙女的眼泪--[7]--wplvdyl",
                              "水魔爆技能书[3级]--[7]--smbjns3",
                              "传说琉璃制作书--[12]--cs_wq_ll_zzs", "小飞--[3]--ufo"})
    EXPECT_TRUE(HasLine(items, telling)) << telling;
  // Item blocks by length up to 16, then equipment (p_ codes of length 6, 8, 10), then
  // creatures (lengths 3 to 9, ending with 炎马).
  size_t i = 0;
  // rfind("p_", 0) != 0 means the code does not start with "p_"; the first block runs until the
  // first equipment code, and lengths never fall within it.
  for (int last = 0; i < items.size() && items[i].code.rfind("p_", 0) != 0; ++i) {
    EXPECT_GE(items[i].length, last) << GbkToUtf8(items[i].line);
    last = items[i].length;
  }
  // The last item line before the equipment block must have length 16.
  EXPECT_EQ(items[i - 1].length, 16);
  std::set<int> equipmentLengths;
  for (; i < items.size() && items[i].code.rfind("p_", 0) == 0; ++i)
    equipmentLengths.insert(items[i].length);
  EXPECT_EQ(equipmentLengths, (std::set<int>{6, 8, 10}));
  // Stops here if no creature block follows the equipment.
  ASSERT_LT(i, items.size());
  for (; i < items.size(); ++i) {
    EXPECT_GE(items[i].length, 3) << GbkToUtf8(items[i].line);
    EXPECT_LE(items[i].length, 9) << GbkToUtf8(items[i].line);
  }
}

// The code viewer finds lines by first letters or code: "qlg" finds only 虬龙棍, "ufo"
// finds 小飞 through its code.
TEST(CodeViewerTable, FirstLetterHits) {
  bool terminated = false;
  const auto lines = Lines(CarriedTable("CodeViewerTable"), &terminated);
  auto hits = [&](const std::string& keyword) {
    std::vector<std::string> found;
    // The keyword and each line both go through FirstLetters, so one comparison serves both
    // initials and a plain code such as "ufo".
    const Text key = FirstLetters(G(keyword));
    for (const Text& line : lines)
      if (ContainsAtCharacterBoundary(FirstLetters(line), key)) found.push_back(GbkToUtf8(line));
    return found;
  };
  EXPECT_EQ(hits("qlg"), std::vector<std::string>{"虬龙棍--[3]--qlg"});
  const auto ufo = hits("ufo");
  EXPECT_NE(std::find(ufo.begin(), ufo.end(), "小飞--[3]--ufo"), ufo.end());
}

}  // namespace

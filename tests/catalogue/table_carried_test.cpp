// The catalogue tables as the program carries them: GBK, CR LF, and the last-line rule
// of each (tables read with patterns end every line with CR LF; the lists split at CR
// LF have no terminator on their last line).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/table_reader.h"
#include "data/carried_data.h"
#include "tests/gbk_literal.h"

namespace {

// The carried bytes of lines written here in UTF-8, joined by CR LF.
Text Lines(const std::vector<std::string>& lines, bool finalCrLf) {
  // Each UTF-8 line goes through G, so the result can be compared byte for byte with what
  // CarriedTable returns; an empty list gives empty text whatever finalCrLf says.
  Text out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += G(lines[i]);
    // The break follows every line but the last, and the last too only when finalCrLf is set:
    // three lines give two CR LF pairs without it and three with it.
    if (i + 1 < lines.size() || finalCrLf) out += "\r\n";
  }
  return out;
}

// Splitting at CR LF leaves an empty element after a final CR LF, which is why the size checks
// below expect one more element than the table has lines.
std::vector<Text> LinesOf(std::string_view table) { return SplitLines(Text(CarriedTable(table))); }

// Describes a table's layout so its number of CR LF pairs can be derived: lines counts non-empty
// lines, trailingEmptyLine means the text ends with an empty line (CR LF CR LF), and
// emptyLinesBetween counts separator lines between entries.
struct Shape {
  const char* table;
  std::size_t lines;  // lines with content
  bool finalCrLf;
  bool trailingEmptyLine;
  std::size_t emptyLinesBetween = 0;  // empty lines that separate entries
};

// Every carried table with its last-line rule.
const Shape kShapes[] = {
    {"BasicTable", 5, true, false},          {"DropRateTable", 58, true, false},
    {"MinionDropRateTable", 3, true, false}, {"BossDropRateTable", 54, true, false},
    {"SwingStoneRateTable", 1, true, false}, {"JobChangeTable", 12, true, false},
    {"CrossWearTable", 4, true, false},      {"SkillUpgradeTable", 44, true, false},
    {"FireApeTable", 9, true, false},        {"SpiritTable", 25, true, false},
    {"PetFormTable", 38, true, true},        {"PetSkillSources", 11, false, false},
    {"PetSkillTargets", 18, false, false},   {"PetAttributeTable", 5, true, false},
    {"EnhanceRateTable", 3, true, false},    {"SlotTypeTable", 3, true, false},
    {"QualityList", 6, false, false},        {"FurnaceMisplaceTable", 3, true, false},
    {"DungeonMisplaceTable", 10, true, false}, {"UnlimitedTable", 21, true, false},
    {"TitleStepsTable", 6, false, false},    {"OneKeyTable", 26, true, false, 25},
    {"ItemCodeTable", 334, true, false},     {"SynthesisList", 15, false, false},
    {"RecipeTable", 14, true, false},        {"ReverseRecipeTable", 5, false, false},
    {"CodeViewerTable", 396, true, false},   {"PinyinTable", 6763, true, false},
};

// Checks every entry of kShapes against the carried text: the table exists, line breaks are only
// CR LF, the ending matches finalCrLf, and the break count matches the shape.
TEST(CarriedTables, LineCountsAndLastLineRule) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.table);
    const Text text(CarriedTable(s.table));
    ASSERT_FALSE(text.empty());
    // CR and LF only ever as a pair
    std::size_t cr = 0, lf = 0, pairs = 0;
    // pairs counts each position where a CR LF starts; since each pair holds one CR and one LF, cr
    // == pairs and lf == pairs together rule out any lone CR or lone LF.
    for (std::size_t i = 0; i < text.size(); ++i) {
      cr += text[i] == '\r';
      lf += text[i] == '\n';
      pairs += text.compare(i, 2, "\r\n") == 0;
    }
    EXPECT_EQ(cr, pairs);
    EXPECT_EQ(lf, pairs);
    const bool endsCrLf = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
    EXPECT_EQ(endsCrLf, s.finalCrLf);
    // Breaks are content lines plus separators, one fewer when the last line has no terminator,
    // one more for a trailing empty line: OneKeyTable gives 26 + 25 = 51, PetFormTable 38 + 1 =
    // 39, QualityList 6 - 1 = 5.
    const std::size_t expectedBreaks = s.lines + s.emptyLinesBetween - (s.finalCrLf ? 0 : 1) +
                                       (s.trailingEmptyLine ? 1 : 0);
    EXPECT_EQ(pairs, expectedBreaks);
    if (s.trailingEmptyLine) {
      // A trailing empty line shows up as two CR LF pairs at the very end.
      EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
    }
  }
}

// A new table cannot come without a stated last-line rule (data/README.md lists them).
TEST(CarriedTables, EveryTableHasItsRule) {
  // Any name CarriedTableNames reports that has no entry in kShapes fails, and the failure message
  // names it.
  for (std::string_view name : CarriedTableNames()) {
    const bool stated = std::any_of(std::begin(kShapes), std::end(kShapes),
                                    [&](const Shape& s) { return name == s.table; });
    EXPECT_TRUE(stated) << name;
  }
}

// Tables given complete, byte for byte.
TEST(CarriedTables, CompleteTables) {
  struct Complete {
    const char* table;
    std::vector<std::string> lines;
    bool finalCrLf;
  };
  const Complete tables[] = {
      {"BasicTable",
       {"修改攻击（图内修改）--字节数组--00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 24 40--00 00 00 00 7E 84 2E C1 00 00 00 00 00 00 24 40",
        "修改闪避（图内修改）--字节数组--00 00 00 00 00 00 59 40 00 00 00 00 00 40 8F 40--00 00 00 E0 CF 12 63 41 00 00 00 00 00 40 8F 40",
        "变态回血（装备花宴）--双浮点数--10000--0.1", "无限无双（图内修改）--双浮点数--0.0400000--1",
        "法宝无冷却（图内修改）--双浮点数--0.001--1"},
       true},
      {"CrossWearTable",
       {"悟空--唐僧--八戒--沙僧", "唐僧--悟空--八戒--沙僧", "八戒--悟空--唐僧--沙僧", "沙僧--悟空--唐僧--八戒"},
       true},
      {"FireApeTable",
       {"火猿--monkey3|", "小飞--   ufo1|", "年兽--  nian1|", "子鼠-- mouse1|", "丑牛--  neat1|",
        "月兔--rabbit1|", "龙仔--dragon1|", "龟布--turtle1|", "大年兽--  nian5|"},
       true},
      {"PetSkillSources",
       {"天生蛮力", "嗜血狂爆", "自然守护", "法术能量", "生命祝福", "强力反击", "魔法庇佑", "生命加成",
        "魔法加成", "攻击加成", "防御加成"},
       false},
      {"PetSkillTargets",
       {"狂魔闪空", "嗜血虎爪", "横扫千军", "同心链接", "水湮八荒", "不死火鸟", "地火燎原", "闪电冲刺",
        "雷霆万钧", "七星陨落", "八荒俱灭", "回旋飞镖", "蛮牛冲撞", "蛮力践踏", "火焰奔腾", "火花践踏",
        "猛虎下山", "九魂归元"},
       false},
      {"PetAttributeTable",
       {"修改宠物攻击（永久）--0.015--900--提示：【修改宠物攻击】直接开始修改，修改成功后给宠物升一级。",
        "修改宠物防御（永久）--0.010000--999--提示：【修改宠物防御】直接开始修改，修改成功后给宠物升一级。",
        "修改宠物血+魔（永久）--0.080000--10000--提示：【修改宠物血+魔】直接开始修改，修改成功后给宠物升一级。",
        "修改宠物资质（永久）--1.3000000000--10000--提示：【修改宠物资质】直接开始修改，修改成功后给宠物吃一颗还童丹。",
        "修改宠物等级（永久）--1.0000000000---85--提示：【修改宠物等级】宠物必须是13级以上才能修改，进入药园，种一颗经验草，开始修改，修改成功后，收获经验草，宠物就满级了。"},
       true},
      {"EnhanceRateTable",
       {"100％强化到+5--0.0900000", "100％强化到+6--0.0200000", "100％强化到+7--0.0058000"}, true},
      {"SlotTypeTable", {"道具--zbwp", "饰品--zbsp", "法宝--zbfb"}, true},
      {"QualityList", {"普 通", "优 秀", "精 良", "史 诗", "邪 灵", "魂 器"}, false},
      {"FurnaceMisplaceTable",
       {"道具错位到时装栏--zbsz--zbwp", "道具错位到装备栏--zbwq--zbwp", "时装错位到装备栏--zbwq--zbsz"},
       true},
      {"DungeonMisplaceTable",
       {"头衔错位到时装栏--zbsz--zbtx", "头衔错位到道具栏--zbwp--zbtx", "武器错位到时装栏--zbsz--zbwq",
        "武器错位到道具栏--zbwp--zbwq", "饰品错位到时装栏--zbsz--zbsp", "饰品错位到道具栏--zbwp--zbsp",
        "防具错位到时装栏--zbsz--zbfj", "防具错位到道具栏--zbwp--zbfj", "法宝错位到时装栏--zbsz--zbfb",
        "法宝错位到道具栏--zbwp--zbfb"},
       true},
      {"UnlimitedTable",
       {"无限商店购买次数--mysterious", "无限蹴鞠场副本--lengeFootBall", "无限广寒宫副本--ChangE",
        "无限云间漫步副本--lengeYJMB", "无限福禄寿副本--yestoday", "无限守护月饼副本--ShouHuYueBing",
        "无限夺青龙剑副本--chanllengeQLJFuBen", "无限天兵考验副本--onedaytimeQueenMothe",
        "无限挑战月老副本--yuelao", "无限挑战后羿副本--houyi", "无限乱世月宫副本--dajiFB",
        "无限白骨精副本--qingming", "无限八仙过海副本--bxgh", "无限六一副本--children",
        "无限狰狞药园副本--lengeSaints", "无限挑战三太子副本--challenge", "无限土地神保佑副本--HundunDoor",
        "无限守卫昆仑山副本--yestoday", "无限回到过去、28星宿、三太子--Times", "无限开学礼包--kaixue",
        "无限领取土地公祝福--landgodbless"},
       true},
  };
  // Whole-text equality, so a missing final CR LF, an extra space or a changed byte in any listed
  // table fails.
  for (const Complete& c : tables) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(Text(CarriedTable(c.table)), Lines(c.lines, c.finalCrLf));
  }
}

TEST(CarriedTables, DropRateTableHoldsThePartialTablesInOrder) {
  // The concatenation works only because each partial table ends in CR LF; otherwise the last line
  // of one would run into the first of the next.
  const Text all(CarriedTable("DropRateTable"));
  EXPECT_EQ(all, Text(CarriedTable("MinionDropRateTable")) + Text(CarriedTable("BossDropRateTable")) +
                     Text(CarriedTable("SwingStoneRateTable")));
  const std::vector<Text> lines = LinesOf("DropRateTable");
  // Index 0 is the single minion-table opener, indices 3 to 56 are the boss part, 57 is the
  // swing-stone line.
  EXPECT_EQ(lines[0], G("遇到宝宝宠物--0.2000000"));
  EXPECT_EQ(lines[1], G("普通小怪--0.10000"));
  EXPECT_EQ(lines[2], G("兜率宫小怪--0.05000"));
  EXPECT_EQ(lines[3], G("巫鹰--0.05000"));
  // 罗宣 appears twice, at 37 and 40; the loop below confirms there are exactly two.
  EXPECT_EQ(lines[37], G("罗宣--0.1000"));
  EXPECT_EQ(lines[40], G("罗宣--0.1000"));
  EXPECT_EQ(lines[56], G("白骨精--0.1000"));
  EXPECT_EQ(lines[57], G("摇光石--0.001"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), G("邪 八戒--0.90000")), lines.end());
  // 59 elements is 58 lines plus the empty text after the final CR LF.
  ASSERT_EQ(lines.size(), 59u);  // and the empty text behind the last CR LF
  int luoxuan = 0;
  // The last element is dropped because the empty tail would not match the pattern.
  for (const Text& line : std::vector<Text>(lines.begin(), lines.end() - 1)) {
    luoxuan += line == G("罗宣--0.1000");
    // creature "--" a decimal rate
    TableMatches m(G("^[^-\\r\\n]+--0\\.\\d+$"), line);
    EXPECT_EQ(m.Count(), 1) << GbkToUtf8(line);
  }
  EXPECT_EQ(luoxuan, 2);
}

TEST(CarriedTables, JobChangeTableRunsEveryPairOfCharacters) {
  const char* chars[] = {"悟空", "唐僧", "八戒", "沙僧"};
  // Builds 25 hex tokens: "0" and the role digit, eleven "00", "01", eleven "00", then "B0"; role
  // 2 gives "02 00 … 01 … B0". The leading "0" only fits roles 1 to 9.
  auto roleBytes = [](int role) {
    std::string s = "0" + std::to_string(role);
    for (int i = 0; i < 11; ++i) s += " 00";
    s += " 01";
    for (int i = 0; i < 11; ++i) s += " 00";
    return s + " B0";
  };
  std::vector<std::string> expected;
  // 4 × 3 = 12 ordered pairs, source character outer, which is the JobChangeTable count in
  // kShapes.
  for (int from = 0; from < 4; ++from)
    for (int to = 0; to < 4; ++to)
      if (from != to)
        expected.push_back(std::string(chars[from]) + "转职" + chars[to] + "--" + roleBytes(from + 1) +
                           "--" + roleBytes(to + 1));
  EXPECT_EQ(Text(CarriedTable("JobChangeTable")), Lines(expected, true));
  // The spelled-out first line checks roleBytes itself against literal bytes.
  EXPECT_EQ(LinesOf("JobChangeTable")[0],
            G("悟空转职唐僧--01 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 "
              "B0--02 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 B0"));
}

TEST(CarriedTables, SkillUpgradeTable) {
  const std::vector<Text> lines = LinesOf("SkillUpgradeTable");
  ASSERT_EQ(lines.size(), 45u);  // 44 and the empty text behind the last CR LF
  EXPECT_EQ(lines[0], G("悟空_升龙斩1级→2级--slz~1--slz~2"));
  EXPECT_EQ(lines[43], G("沙僧_木魔舞1级→2级--mmw~1--mmw~2"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), G("悟空_火眼金睛1级→3级--hyjj~1--hyjj~3")), lines.end());
  int perCharacter[4] = {};
  const char* chars[] = {"悟空", "唐僧", "八戒", "沙僧"};
  int last = 0;
  for (int i = 0; i < 44; ++i) {
    // character _ skill a级→b级--code~a--code~b, the same code on both sides
    TableMatches m(G("^(.+?)_(.+?)(\\d)级→(\\d)级--([a-z]+)~(\\d)--([a-z]+)~(\\d)$"), lines[i]);
    ASSERT_EQ(m.Count(), 1) << GbkToUtf8(lines[i]);
    EXPECT_EQ(m.Sub(1, 3), m.Sub(1, 6));
    EXPECT_EQ(m.Sub(1, 4), m.Sub(1, 8));
    EXPECT_EQ(m.Sub(1, 5), m.Sub(1, 7));
    int c = 0;
    while (c < 4 && m.Sub(1, 1) != G(chars[c])) ++c;
    ASSERT_LT(c, 4);
    // Non-decreasing c means each character's rows form one block, in the order of chars.
    EXPECT_GE(c, last);  // characters in order
    last = c;
    ++perCharacter[c];
    // Only 火眼金睛 and 水魔爆 may go from level 1 straight to 3.
    const bool oneToThree = m.Sub(1, 4) == "3";
    if (oneToThree) {
      EXPECT_TRUE(m.Sub(1, 2) == G("火眼金睛") || m.Sub(1, 2) == G("水魔爆"));
    }
  }
  // 12 + 12 + 10 + 10 = 44, the table's line count.
  EXPECT_EQ(perCharacter[0], 12);
  EXPECT_EQ(perCharacter[1], 12);
  EXPECT_EQ(perCharacter[2], 10);
  EXPECT_EQ(perCharacter[3], 10);
}

TEST(CarriedTables, SpiritTable) {
  const std::vector<Text> lines = LinesOf("SpiritTable");
  EXPECT_EQ(lines[0], G("钢石精灵--p_cygsjl"));
  EXPECT_EQ(lines[1], G("子鼠精灵--p_cyzsjl"));
  EXPECT_EQ(lines[8], G("青龙狂雷精灵--p_cykljl"));
  EXPECT_EQ(lines[9], G("精良赤烟手套--p_jlcyst"));
  EXPECT_EQ(lines[24], G("史诗叱咤铠甲--p_ssczkj"));
  for (int i = 0; i < 25; ++i) {
    // A name, "--p_", then exactly six lowercase letters.
    TableMatches m(G("^.+--p_[a-z]{6}$"), lines[i]);
    EXPECT_EQ(m.Count(), 1) << GbkToUtf8(lines[i]);
  }
}

TEST(CarriedTables, PetFormTable) {
  const std::vector<Text> lines = LinesOf("PetFormTable");
  // ASSERT_EQ stops the test before indexing if the count is wrong, so lines[38] and lines[37] are
  // in range below.
  ASSERT_EQ(lines.size(), 40u);  // 38, the empty line, and the empty text behind it
  EXPECT_EQ(lines[0], G("小飞_形态1改成形态3--ufo1--ufo3"));
  EXPECT_EQ(lines[3], G("丑牛_形态1改成形态2--neat1--neat4"));
  EXPECT_EQ(lines[37], G("雀蛋_形态4改成形态1--phoenix4--phoenix1"));
  EXPECT_TRUE(lines[38].empty());
  const char* order[] = {"小飞", "丑牛", "年兽", "雪球", "子鼠", "火丸", "龟布", "龙仔", "月兔", "虎丸", "雀蛋"};
  std::size_t pet = 0;
  for (int i = 0; i < 38; ++i) {
    TableMatches m(G("^(.+?)_形态(\\d)改成形态(\\d)--([a-z]+)(\\d)--([a-z]+)(\\d)$"), lines[i]);
    ASSERT_EQ(m.Count(), 1) << GbkToUtf8(lines[i]);
    while (pet < 11 && m.Sub(1, 1) != G(order[pet])) ++pet;
    ASSERT_LT(pet, 11u) << "pets out of order at " << i;
    // Only the letter parts must agree; the digits need not equal the form numbers in the name, as
    // 丑牛's form 2 maps to neat4.
    EXPECT_EQ(m.Sub(1, 4), m.Sub(1, 6));  // one pet's codes
  }
}

TEST(CarriedTables, OneKeyTableEntriesAreSeparatedByEmptyLines) {
  const std::vector<Text> lines = LinesOf("OneKeyTable");
  // 26 entries, 25 separating empty lines, and the empty tail after the final CR LF.
  ASSERT_EQ(lines.size(), 26u + 25u + 1u);
  // i + 1 < size skips the tail; entries sit at even indices, empty lines at odd ones.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    SCOPED_TRACE(i);
    if (i % 2 == 1) {
      EXPECT_TRUE(lines[i].empty());
      continue;
    }
    // Groups: 1 name, 2 search bytes, 3 replacement bytes, 4 the tip beginning 提示：.
    TableMatches m(G("^(.+?)--((?:[0-9A-F]{2} )*[0-9A-F]{2})--((?:[0-9A-F]{2} )*[0-9A-F]{2})--(提示：.+)$"),
                   lines[i]);
    ASSERT_EQ(m.Count(), 1) << GbkToUtf8(lines[i]);
    // The first entry is exempt because its replacement is one byte shorter than its search, as
    // the literal below shows.
    if (i > 0) {
      EXPECT_EQ(m.Sub(1, 2).size(), m.Sub(1, 3).size());
    }
  }
  EXPECT_EQ(lines[0], G("一键修改八十级--8B 42 24 8B 4A 28 03 C1 8B 4D--03 4A 1C 00 4A 28 03 C1 8B--"
                        "提示：【一键修改八十级】直接修改即可，修改成功后【保存】【刷新】。"));
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      G("一键修改VIP5--66 0F 57 C0 F2 0F 2A C0 66 0F 2E C1 0F 87--66 0F 57 C8 F2 0F 2A C0 "
                        "66 0F 2E C1 0F 87--提示：【一键修改VIP5】打开VIP界面后再修改。")),
            lines.end());
  // Index 50 is the 26th entry, 2 × 25.
  EXPECT_EQ(lines[50], G("天庭副本是联盟竞技场--C4 01 00 00 00--C4 02 00 00 00--"
                         "提示：【天庭副本是联盟竞技场】进入副本修改，可能封存档，谨慎使用!"));
}

TEST(CarriedTables, TitleStepsTable) {
  const std::vector<Text> lines = LinesOf("TitleStepsTable");
  // Six elements and no empty tail, because TitleStepsTable has no final CR LF.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], G("异次元头衔_第 1 步--字节数组--AA 90 20 00 75 70--20 4F 20 00 F4 8B--提示：准备好"
                        "【镇魂花坠/破幻花链/不朽花翼/一重神铁3个/一重神火3个】然后开始修改，修改成功后重铸"
                        "【镇魂花坠/破幻花链/不朽花翼】点第 2 步"));
  EXPECT_EQ(lines[1], G("异次元头衔_第 2 步--双浮点数--0.1000000--90000--提示：第 1 步完成后开始修改第 2 步，"
                        "修改完成后把【镇魂花坠/破幻花链】放入合成栏，点第 3 步"));
  // rfind with position 0 is a prefix test; the rest of the third line is left unchecked here.
  EXPECT_EQ(lines[2].rfind(G("异次元白骨清明_最后一步--文本型--wpxm--zhhz--wpll--phhl--wplh--bxhy--wpsmd1--bgqmtx--提示："), 0), 0u);
  for (int i = 3; i < 6; ++i) {
    // a title item of ItemCodeTable replaces 花宴
    TableMatches m(G("^(.+_最后一步)--文本型--cs_sp_hy--(\\w+)--(.+)$"), lines[i]);
    ASSERT_EQ(m.Count(), 1) << GbkToUtf8(lines[i]);
    EXPECT_EQ(m.Sub(1, 3), G("提示：第 2 步完成后开始修改最后一步，修改完成后把【不朽花翼】放入合成栏，点合成即可，最后【保存】【刷新】。"));
    const Text code = m.Sub(1, 2);
    EXPECT_EQ(code.size(), 8u);
    bool found = false;
    // The code must be one of the items ItemsOfLength returns for "8".
    for (const ItemEntry& item : ItemsOfLength("8")) found = found || item.code == code;
    EXPECT_TRUE(found) << code;
  }
  // the codes the third line swaps are ItemCodeTable items
  EXPECT_EQ(LookUpItemCode(G("仙茅"), "4"), "wpxm");
  EXPECT_EQ(LookUpItemCode(G("镇魂花坠"), "4"), "zhhz");
  EXPECT_EQ(LookUpItemCode(G("白骨清明头衔"), "6"), "bgqmtx");
}

}  // namespace

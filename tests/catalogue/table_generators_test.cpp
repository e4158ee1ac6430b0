// The six table-driven generators: rows, counts per key, names, pairs and instructions
// byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/catalogue/expected_rows.h"

namespace {

using namespace catalogue_test;

// Empty and unknown keys give no rows, and keys match exactly: "逆天" is only a prefix and "boss爆率"
// differs from "BOSS爆率" in case, so both give 0.
TEST(TableGenerators, RowCountsPerKey) {
  struct Case {
    Generator generate;
    const char* key;
    std::size_t rows;
  } cases[] = {
      {GenerateDefiance, "全部逆天修改", 53}, {GenerateDefiance, "无限系列", 21},
      {GenerateDefiance, "逆天一键", 26},     {GenerateDefiance, "逆天异次元头衔", 6},
      {GenerateDefiance, "", 0},              {GenerateDefiance, "逆天", 0},
      {GenerateCharacter, "人物转职", 12},    {GenerateCharacter, "人物装备互穿", 4},
      {GenerateCharacter, "人物技能修改", 44}, {GenerateCharacter, "", 0},
      {GenerateDropRate, "全部爆率", 58},     {GenerateDropRate, "小怪爆率", 3},
      {GenerateDropRate, "BOSS爆率", 54},     {GenerateDropRate, "摇光石爆率", 1},
      {GenerateDropRate, "boss爆率", 0},      {GenerateDropRate, "", 0},
      {GeneratePet, "火猿修改", 16},          {GeneratePet, "精灵修改", 24},
      {GeneratePet, "宠物形态修改", 38},      {GeneratePet, "宠物技能修改", 198},
      {GeneratePet, "宠物属性修改", 5},       {GeneratePet, "", 0},
      {GenerateFurnace, "全部丹炉修改", 66},  {GenerateFurnace, "强化修改", 3},
      {GenerateFurnace, "允许强化", 3},       {GenerateFurnace, "允许重铸", 6},
      {GenerateFurnace, "装备错位", 13},      {GenerateFurnace, "打造不费材料", 41},
      {GenerateFurnace, "", 0},
  };
  // Generate and its third argument come from expected_rows.h; with only two arguments each key's
  // section is run on its own.
  for (const Case& c : cases) EXPECT_EQ(Generate(c.generate, c.key).size(), c.rows) << c.key;

  // accumulating runs every section (爆率: only the all-section)
  EXPECT_EQ(Generate(GenerateDefiance, "", true).size(), 53u);
  EXPECT_EQ(Generate(GenerateCharacter, "", true).size(), 60u);
  EXPECT_EQ(Generate(GenerateDropRate, "", true).size(), 58u);
  EXPECT_EQ(Generate(GeneratePet, "", true).size(), 281u);
  EXPECT_EQ(Generate(GenerateFurnace, "", true).size(), 66u);
  GeneratorRun basic;
  // Even with false GenerateBasic yields its five rows.
  GenerateBasic(false, basic);
  EXPECT_EQ(basic.rows.size(), 5u);
}

TEST(TableGenerators, AccumulatingAppendsToTheRun) {
  GeneratorRun run;
  // A row already in the run must stay first; 1 + 58 = 59 afterwards.
  run.rows.push_back(Row("文本型", "已有的行", {{"a", "b"}}, "提示：x"));
  GenerateDropRate(Text(), true, run);
  ASSERT_EQ(run.rows.size(), 59u);
  EXPECT_EQ(run.rows[0].功能名称, G("已有的行"));
}

TEST(TableGenerators, Basic) {
  GeneratorRun run;
  GenerateBasic(true, run);
  ASSERT_EQ(run.rows.size(), 5u);
  // The tip is built from the feature name inside a fixed sentence, for every Basic row.
  EXPECT_ROW(run.rows[0],
             Row("字节数组", "修改攻击（图内修改）",
                 {{"00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 24 40",
                   "00 00 00 00 7E 84 2E C1 00 00 00 00 00 00 24 40"}},
                 "提示：修改攻击（图内修改）需要【进入副本修改】，修改成功后，退出副本，重新进入副本即可。"));
  EXPECT_ROW(run.rows[2], Row("双浮点数", "变态回血（装备花宴）", {{"10000", "0.1"}},
                              "提示：变态回血（装备花宴）需要【进入副本修改】，修改成功后，退出副本，重新进入副本即可。"));
  EXPECT_ROW(run.rows[4], Row("双浮点数", "法宝无冷却（图内修改）", {{"0.001", "1"}},
                              "提示：法宝无冷却（图内修改）需要【进入副本修改】，修改成功后，退出副本，重新进入副本即可。"));
}

TEST(TableGenerators, DefianceUnlimited) {
  const std::vector<FeatureRow> rows = Generate(GenerateDefiance, "无限系列");
  ASSERT_EQ(rows.size(), 21u);
  // The replacement is a run of 's' as long as the search: "mysterious" has ten letters, so ten s;
  // only this first row's tip has the second sentence.
  EXPECT_ROW(rows[0], Row("文本型", "无限商店购买次数", {{"mysterious", "ssssssssss"}},
                          "提示：【无限商店购买次数】不用进副本直接开始修改，修改成功后点【返回】然后重新进存档即可。"
                          "暂时不还原，次数用完再重新进存档次数又满了！"));
  // the run of s is rebuilt for every row
  EXPECT_ROW(rows[1], Row("文本型", "无限蹴鞠场副本", {{"lengeFootBall", "sssssssssssss"}},
                          "提示：【无限蹴鞠场副本】不用进副本直接开始修改，修改成功后点【返回】然后重新进存档即可。"));
  EXPECT_ROW(rows[2], Row("文本型", "无限广寒宫副本", {{"ChangE", "ssssss"}},
                          "提示：【无限广寒宫副本】不用进副本直接开始修改，修改成功后点【返回】然后重新进存档即可。"));
  // The name keeps its 、 separators; only the "--" splits fields.
  EXPECT_EQ(rows[18].功能名称, G("无限回到过去、28星宿、三太子"));
  // The duplicate search yestoday yields two rows; nothing is merged.
  EXPECT_EQ(rows[4].搜索1, "yestoday");
  EXPECT_EQ(rows[17].搜索1, "yestoday");
}

TEST(TableGenerators, DefianceOneKeyPassesRowsOnUnchanged) {
  const std::vector<FeatureRow> rows = Generate(GenerateDefiance, "逆天一键");
  ASSERT_EQ(rows.size(), 26u);
  // the replacement one byte shorter than the search stays as the table has it
  EXPECT_ROW(rows[0], Row("字节数组", "一键修改八十级",
                          {{"8B 42 24 8B 4A 28 03 C1 8B 4D", "03 4A 1C 00 4A 28 03 C1 8B"}},
                          "提示：【一键修改八十级】直接修改即可，修改成功后【保存】【刷新】。"));
  EXPECT_ROW(rows[25], Row("字节数组", "天庭副本是联盟竞技场", {{"C4 01 00 00 00", "C4 02 00 00 00"}},
                           "提示：【天庭副本是联盟竞技场】进入副本修改，可能封存档，谨慎使用!"));
}

TEST(TableGenerators, DefianceTitleSteps) {
  const std::vector<FeatureRow> rows = Generate(GenerateDefiance, "逆天异次元头衔");
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_ROW(rows[0], Row("字节数组", "异次元头衔_第 1 步", {{"AA 90 20 00 75 70", "20 4F 20 00 F4 8B"}},
                          "提示：准备好【镇魂花坠/破幻花链/不朽花翼/一重神铁3个/一重神火3个】然后开始修改，"
                          "修改成功后重铸【镇魂花坠/破幻花链/不朽花翼】点第 2 步"));
  EXPECT_ROW(rows[1], Row("双浮点数", "异次元头衔_第 2 步", {{"0.1000000", "90000"}},
                          "提示：第 1 步完成后开始修改第 2 步，修改完成后把【镇魂花坠/破幻花链】放入合成栏，点第 3 步"));
  // The third row carries four search/replace pairs, the last from the wpsmd1 / bgqmtx pair of the
  // table line.
  EXPECT_EQ(PairCount(rows[2]), 4);
  EXPECT_EQ(rows[2].类型, G("文本型"));
  EXPECT_EQ(rows[2].搜索4, "wpsmd1");
  EXPECT_EQ(rows[2].替换4, "bgqmtx");
  // the fourth line has one pair and inherits nothing from the third
  EXPECT_ROW(rows[3], Row("文本型", "异次元霸主_最后一步", {{"cs_sp_hy", "cs_tx_bz"}},
                          "提示：第 2 步完成后开始修改最后一步，修改完成后把【不朽花翼】放入合成栏，点合成即可，"
                          "最后【保存】【刷新】。"));
  // Each of the last three rows has one pair.
  for (int i = 3; i < 6; ++i) EXPECT_EQ(PairCount(rows[i]), 1);
}

TEST(TableGenerators, Character) {
  const std::vector<FeatureRow> jobs = Generate(GenerateCharacter, "人物转职");
  ASSERT_EQ(jobs.size(), 12u);
  EXPECT_ROW(jobs[0],
             Row("字节数组", "悟空转职唐僧",
                 {{"01 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 B0",
                   "02 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 B0"}},
                 "提示：【悟空转职唐僧】需要【进入副本】修改，修改完成后退出副本，然后【保存游戏】。"));

  const std::vector<FeatureRow> wear = Generate(GenerateCharacter, "人物装备互穿");
  ASSERT_EQ(wear.size(), 4u);
  // Three pairs with the same replacement bytes, one per other character.
  EXPECT_ROW(wear[0], Row("字节数组", "悟空互穿所有",
                          {{"10 55 E7 50", "9F 60 7A 7A"}, {"6B 51 12 62", "9F 60 7A 7A"}, {"99 6C E7 50", "9F 60 7A 7A"}},
                          "提示：【悟空互穿所有】直接修改，修改完成后【悟空】就可以穿所有人的装备了。"));
  EXPECT_EQ(wear[3].功能名称, G("沙僧互穿所有"));
  EXPECT_EQ(wear[3].替换3, "99 6C E7 50");

  const std::vector<FeatureRow> skills = Generate(GenerateCharacter, "人物技能修改");
  ASSERT_EQ(skills.size(), 44u);
  for (const FeatureRow& r : skills) EXPECT_EQ(r.类型, G("文本型"));
  EXPECT_ROW(skills[0], Row("文本型", "悟空_升龙斩1级→2级", {{"slz~1", "slz~2"}},
                            "提示：【悟空_升龙斩1级→2级】直接修改，修改完成后记得【保存游戏】。"));
  EXPECT_ROW(skills[43], Row("文本型", "沙僧_木魔舞1级→2级", {{"mmw~1", "mmw~2"}},
                             "提示：【沙僧_木魔舞1级→2级】直接修改，修改完成后记得【保存游戏】。"));

  // in one run the three-pair rows of 互穿 leave nothing behind in the skill rows
  const std::vector<FeatureRow> all = Generate(GenerateCharacter, "", true);
  ASSERT_EQ(all.size(), 60u);
  EXPECT_EQ(all[16], skills[0]);
}

TEST(TableGenerators, DropRate) {
  const std::vector<FeatureRow> minion = Generate(GenerateDropRate, "小怪爆率");
  ASSERT_EQ(minion.size(), 3u);
  // Each drop-rate row adds 100%爆率 to the creature's name, replaces the rate with "1", and names
  // the creature in the tip.
  EXPECT_ROW(minion[1], Row("双浮点数", "普通小怪100%爆率", {{"0.10000", "1"}},
                            "提示：直接修改，修改成功后【普通小怪】的爆率就是100%了。"));

  const std::vector<FeatureRow> boss = Generate(GenerateDropRate, "BOSS爆率");
  ASSERT_EQ(boss.size(), 54u);
  EXPECT_EQ(boss[0].功能名称, G("巫鹰100%爆率"));
  EXPECT_EQ(boss[53].功能名称, G("白骨精100%爆率"));
  const FeatureRow luoxuan = Row("双浮点数", "罗宣100%爆率", {{"0.1000", "1"}},
                                 "提示：直接修改，修改成功后【罗宣】的爆率就是100%了。");
  EXPECT_EQ(std::count(boss.begin(), boss.end(), luoxuan), 2);
  EXPECT_EQ(boss[34], luoxuan);
  EXPECT_EQ(boss[37], luoxuan);
  const auto space = std::find_if(boss.begin(), boss.end(),
                                  [](const FeatureRow& r) { return r.功能名称 == G("邪 八戒100%爆率"); });
  ASSERT_NE(space, boss.end());
  // The name keeps its inner space, and the search is the table's rate text as written.
  EXPECT_EQ(space->搜索1, "0.90000");

  const std::vector<FeatureRow> stone = Generate(GenerateDropRate, "摇光石爆率");
  ASSERT_EQ(stone.size(), 1u);
  EXPECT_ROW(stone[0], Row("双浮点数", "摇光石100%爆率", {{"0.001", "1"}},
                           "提示：直接修改，修改成功后【摇光石】的爆率就是100%了。"));

  // the all-section is the three partial tables once, in order, and nothing else
  std::vector<FeatureRow> parts = minion;
  parts.insert(parts.end(), boss.begin(), boss.end());
  parts.push_back(stone[0]);
  EXPECT_EQ(Generate(GenerateDropRate, "全部爆率"), parts);
  // When accumulating, the key is not used to pick a section: "BOSS爆率" still yields the whole
  // all-section.
  EXPECT_EQ(Generate(GenerateDropRate, "BOSS爆率", true), parts);
}

TEST(TableGenerators, PetFireApe) {
  const std::vector<FeatureRow> rows = Generate(GeneratePet, "火猿修改");
  ASSERT_EQ(rows.size(), 16u);
  // Both byte runs are 16 bytes long; the FireApeTable names are padded with spaces to the length
  // of "monkey3|", which the size check in the loop relies on.
  const char* monkey = "6D 00 6F 00 6E 00 6B 00 65 00 79 00 33 00 7C 00";
  const char* ufo = "20 00 20 00 20 00 75 00 66 00 6F 00 31 00 7C 00";
  EXPECT_ROW(rows[0], Row("字节数组", "火猿改成小飞", {{monkey, ufo}},
                          "提示：装备【宣花红葫芦】去蟠桃园抓【火猿】抓到后【保存】【刷新】然后开始修改，"
                          "修改成功后【保存】【刷新】。即可得到【小飞】"));
  EXPECT_ROW(rows[1], Row("字节数组", "修改小飞失败_恢复", {{ufo, monkey}},
                          "提示：如果发现刷新之后，进不了副本或者打不开宠物背包，就刷新，然后双击【修改小飞失败_恢复】，"
                          "修复成功后【保存】【刷新】即可。"));
  const char* pets[] = {"小飞", "年兽", "子鼠", "丑牛", "月兔", "龙仔", "龟布", "大年兽"};
  // Rows come in pairs: the change at 2i, then its restore at 2i + 1 with search and replacement
  // swapped.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(rows[2 * i].功能名称, G(std::string("火猿改成") + pets[i]));
    EXPECT_EQ(rows[2 * i + 1].功能名称, G(std::string("修改") + pets[i] + "失败_恢复"));
    EXPECT_EQ(rows[2 * i].搜索1.size(), rows[2 * i].替换1.size());
    EXPECT_EQ(rows[2 * i].搜索1, rows[2 * i + 1].替换1);
    EXPECT_EQ(rows[2 * i].替换1, rows[2 * i + 1].搜索1);
  }
}

TEST(TableGenerators, PetSpiritsFormsAttributes) {
  const std::vector<FeatureRow> spirits = Generate(GeneratePet, "精灵修改");
  ASSERT_EQ(spirits.size(), 24u);
  // The first spirit line is the source and each of the other 24 lines a target, giving 24 rows;
  // row 23 targets the last table line.
  EXPECT_ROW(spirits[0], Row("文本型", "钢石精灵改成子鼠精灵", {{"p_cygsjl", "p_cyzsjl"}},
                             "提示：需要完成【玄武阵】任务，然后开始修改，修改成功后领取任务奖励即可得到【子鼠精灵】，"
                             "最后【保存】【刷新】即可。"));
  EXPECT_EQ(spirits[23].功能名称, G("钢石精灵改成史诗叱咤铠甲"));
  EXPECT_EQ(spirits[23].替换1, "p_ssczkj");

  const std::vector<FeatureRow> forms = Generate(GeneratePet, "宠物形态修改");
  ASSERT_EQ(forms.size(), 38u);
  EXPECT_ROW(forms[3], Row("字节数组", "丑牛_形态1改成形态2",
                           {{"6E 00 65 00 61 00 74 00 31 00", "6E 00 65 00 61 00 74 00 34 00"}},
                           "提示：【丑牛_形态1改成形态2】直接开始修改，修改成功后【保存】【刷新】即可。"));

  const std::vector<FeatureRow> attributes = Generate(GeneratePet, "宠物属性修改");
  ASSERT_EQ(attributes.size(), 5u);
  EXPECT_ROW(attributes[0], Row("双浮点数", "修改宠物攻击（永久）", {{"0.015", "900"}},
                                "提示：【修改宠物攻击】直接开始修改，修改成功后给宠物升一级。"));
  // The table's "---85" splits at the first "--", leaving "-85" as the replacement.
  EXPECT_ROW(attributes[4], Row("双浮点数", "修改宠物等级（永久）", {{"1.0000000000", "-85"}},
                                "提示：【修改宠物等级】宠物必须是13级以上才能修改，进入药园，种一颗经验草，开始修改，"
                                "修改成功后，收获经验草，宠物就满级了。"));
}

TEST(TableGenerators, PetSkills) {
  const std::vector<FeatureRow> rows = Generate(GeneratePet, "宠物技能修改");
  // 11 sources × 18 targets = 198.
  ASSERT_EQ(rows.size(), 198u);
  EXPECT_ROW(rows[0], Row("字节数组", "天生蛮力改成狂魔闪空",
                          {{"74 00 73 00 6D 00 6C 00", "6B 00 6D 00 73 00 6B 00"}},
                          "提示：【天生蛮力改成狂魔闪空】直接开始修改，修改成功后【天生蛮力】就变成了【狂魔闪空】。"));
  EXPECT_EQ(rows[197].功能名称, G("防御加成改成九魂归元"));
  EXPECT_EQ(rows[197].使用说明,
            G("提示：【防御加成改成九魂归元】直接开始修改，修改成功后【防御加成】就变成了【九魂归元】。"));
  // every source with every target, sources outer
  EXPECT_EQ(rows[18].功能名称, G("嗜血狂爆改成狂魔闪空"));
  EXPECT_EQ(rows[17].功能名称, G("天生蛮力改成九魂归元"));
}

TEST(TableGenerators, Furnace) {
  const std::vector<FeatureRow> all = Generate(GenerateFurnace, "全部丹炉修改");
  // Section starts follow from the sizes: 0, 3, 6, 12, 25.
  ASSERT_EQ(all.size(), 66u);
  // sections in order: 3 + 3 + 6 + 13 + 41
  EXPECT_EQ(all[0], Generate(GenerateFurnace, "强化修改")[0]);
  EXPECT_EQ(all[3], Generate(GenerateFurnace, "允许强化")[0]);
  EXPECT_EQ(all[6], Generate(GenerateFurnace, "允许重铸")[0]);
  EXPECT_EQ(all[12], Generate(GenerateFurnace, "装备错位")[0]);
  EXPECT_EQ(all[25], Generate(GenerateFurnace, "打造不费材料")[0]);
  // Accumulating Furnace with no key gives exactly the all-section, in the same order.
  EXPECT_EQ(all, Generate(GenerateFurnace, "", true));

  EXPECT_ROW(all[0], Row("双浮点数", "100％强化到+5", {{"0.0900000", "1"}},
                         "提示：【100％强化到+5】直接开始修改，修改成功后放入【1个4级强化石】即可强化。"));
  EXPECT_ROW(all[4], Row("文本型", "饰品允许强化", {{"zbfj", "zbsp"}},
                         "提示：【饰品允许强化】直接开始修改，修改成功后【饰品】即可强化，强化后记得【还原】。"));
  // The quality name keeps its inner space, in the name and in the tip; the six 允许重铸 rows match
  // the six QualityList entries.
  EXPECT_ROW(all[6], Row("字节数组", "普 通 品质允许重铸", {{"6E 66 20 00 1A 90", "20 4F 20 00 F4 8B"}},
                         "提示：【普 通 品质允许重铸】直接开始修改，修改成功后【普 通】品质即可重铸。"));

  const std::vector<FeatureRow> misplace = Generate(GenerateFurnace, "装备错位");
  ASSERT_EQ(misplace.size(), 13u);
  // 13 rows are the 3 furnace lines and then the 10 dungeon lines; the first ones send the item
  // into the furnace, the rest need the dungeon.
  EXPECT_ROW(misplace[0], Row("文本型", "道具错位到时装栏", {{"zbsz", "zbwp"}},
                              "提示：【道具错位到时装栏】进入丹炉，把要错位的道具放入合成栏，然后开始修改，"
                              "修改成功后取下合成栏里的道具，道具就到时装栏里面了，错位后记得【还原】。"));
  EXPECT_ROW(misplace[3], Row("文本型", "头衔错位到时装栏", {{"zbsz", "zbtx"}},
                              "提示：【头衔错位到时装栏】进入副本，把要错位的头衔穿在身上，然后开始修改，"
                              "修改成功后脱下头衔，头衔就到时装栏里面了，错位后记得【还原】。"));
  EXPECT_EQ(misplace[9].功能名称, G("防具错位到时装栏"));
  EXPECT_EQ(misplace[10].功能名称, G("防具错位到道具栏"));
  EXPECT_EQ(misplace[11].功能名称, G("法宝错位到时装栏"));
  EXPECT_ROW(misplace[12], Row("文本型", "法宝错位到道具栏", {{"zbwp", "zbfb"}},
                               "提示：【法宝错位到道具栏】进入副本，把要错位的法宝穿在身上，然后开始修改，"
                               "修改成功后脱下法宝，法宝就到道具栏里面了，错位后记得【还原】。"));

  const std::vector<FeatureRow> forge = Generate(GenerateFurnace, "打造不费材料");
  ASSERT_EQ(forge.size(), 41u);
  // Each forge row swaps the item code for the same number of 's', and this item appears once.
  const FeatureRow wtp = Row("文本型", "打造 胃土耙 不废材料", {{"wtpzzs", "ssssss"}},
                             "提示：【打造 胃土耙 不废材料】直接开始修改，修改成功后放入【胃土耙制作书】即可免费打造，"
                             "可以放入石头和灵珠，打造后记得【还原】！。");
  EXPECT_EQ(std::count(forge.begin(), forge.end(), wtp), 1);
  const auto longest = std::find_if(forge.begin(), forge.end(), [](const FeatureRow& r) {
    return r.功能名称 == G("打造 传说琉璃 不废材料");
  });
  ASSERT_NE(longest, forge.end());
  EXPECT_EQ(longest->搜索1, "cs_wq_ll_zzs");
  // The twelve-character code gets twelve 's'.
  EXPECT_EQ(longest->替换1, std::string(12, 's'));
  // Equal lengths hold for every one of the 41 forge rows.
  for (const FeatureRow& r : forge) EXPECT_EQ(r.搜索1.size(), r.替换1.size()) << GbkToUtf8(r.功能名称);
}

TEST(TableGenerators, AStoppedRunAddsNoMoreRows) {
  // The stop flag is set before any generator runs, so none of them may add a row, even in
  // accumulating mode.
  std::atomic<bool> stop{true};
  GeneratorRun run;
  run.stop = &stop;
  GenerateBasic(true, run);
  GeneratePet(Text(), true, run);
  GenerateFurnace(Text(), true, run);
  EXPECT_TRUE(run.rows.empty());
}

}  // namespace

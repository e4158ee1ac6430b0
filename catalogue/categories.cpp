/*
 * Holds the thirteen category names and each category's sub-feature entries as GBK text. The names
 * come from a single static list that both lookups index by the Category value, so that list must
 * keep the enum's order. The sub-feature entries are built fresh on every call.
 */
#include "catalogue/categories.h"

#include "catalogue/table_reader.h"

namespace {
std::vector<Text> GbkList(std::initializer_list<const char*> utf8) {
  std::vector<Text> out;
  for (const char* s : utf8) out.push_back(Gbk(s));
  return out;
}
}  // namespace

const std::vector<Text>& CategoryNames() {
  // Built once on first call; C++ guarantees this static initialisation is thread-safe.
  static const std::vector<Text> names =
      GbkList({"全部功能", "基础修改", "逆天修改", "人物修改", "爆率修改", "宠物修改", "丹炉修改",
               "合成修改", "掉落物修改", "玄铁反串合成", "神秘商店修改", "珍珠商店修改",
               "勋章开物品修改"});
  return names;
}

const Text& CategoryName(Category category) {
  // There is no range check, so the value must be one of the thirteen enumerators.
  return CategoryNames()[static_cast<int>(category)];
}

std::optional<Category> CategoryNamed(const Text& name) {
  const std::vector<Text>& names = CategoryNames();
  for (int i = 0; i < kCategoryCount; ++i)
    if (names[i] == name) return static_cast<Category>(i);
  return std::nullopt;
}

std::vector<Text> SubFeatureEntries(Category category) {
  switch (category) {
    case Category::All: return GbkList({"全部功能"});
    case Category::Basic: return GbkList({"全部基础修改"});
    case Category::Defiance: return GbkList({"全部逆天修改", "无限系列", "逆天一键", "逆天异次元头衔"});
    case Category::Character: return GbkList({"人物转职", "人物装备互穿", "人物技能修改"});
    case Category::DropRate: return GbkList({"全部爆率", "小怪爆率", "BOSS爆率", "摇光石爆率"});
    case Category::Pet:
      return GbkList({"火猿修改", "精灵修改", "宠物形态修改", "宠物技能修改", "宠物属性修改"});
    case Category::Furnace:
      return GbkList({"全部丹炉修改", "强化修改", "允许强化", "允许重铸", "装备错位", "打造不费材料"});
    // The only category whose entries come from a table rather than a fixed list.
    case Category::Synthesis: return SplitLines(TableText("SynthesisList"));
    case Category::Drops:
      return GbkList({"普通小怪掉落", "巨灵神掉落", "李靖掉落", "金银角大王掉落", "杨戬掉落",
                      "增长天王掉落", "赤月神君掉落"});
    case Category::Reverse:
      return GbkList({"全部反串修改", "反串_青云剑", "反串_三级昆仑玉", "反串_混元珍珠伞",
                      "反串_一品生命丹", "反串_花宴"});
    case Category::MysteryShop: return GbkList({"第1、2、3格", "第4格", "第5格"});
    case Category::PearlShop: return GbkList({"第1格", "第2格", "第3格", "第4格", "第5格"});
    case Category::Medal: return GbkList({"黄金勋章开出", "钻石勋章开出"});
  }
  // Reached only by a Category value outside the enumerators.
  return {};
}

// The thirteen categories of the catalogue, in the order of 组合框_功能选择, and the
// sub-feature entries each one offers in 组合框_详功能选择.
#pragma once
#include <optional>
#include <vector>

#include "support/text.h"

// One per category; also the index of the category's GeneratorSlot.
enum class Category {
  All,          // 全部功能
  Basic,        // 基础修改
  Defiance,     // 逆天修改
  Character,    // 人物修改
  DropRate,     // 爆率修改
  Pet,          // 宠物修改
  Furnace,      // 丹炉修改
  Synthesis,    // 合成修改
  Drops,        // 掉落物修改
  Reverse,      // 玄铁反串合成
  MysteryShop,  // 神秘商店修改
  PearlShop,    // 珍珠商店修改
  Medal,        // 勋章开物品修改
};
constexpr int kCategoryCount = 13;

// The category names (GBK) in combo box order; entry 0 is selected at start.
const std::vector<Text>& CategoryNames();
const Text& CategoryName(Category category);
// The category of an exact name; none for any other text.
std::optional<Category> CategoryNamed(const Text& name);

// The entries of 组合框_详功能选择 for a category, in order (合成修改: the lines of
// SynthesisList).
std::vector<Text> SubFeatureEntries(Category category);

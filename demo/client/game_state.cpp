/*
 * Builds and reports the demo client's game state. NewGameState gives each state a zero-filled
 * block in a heap created for it alone and records that heap in a map, and FreeGameState wipes the
 * block and destroys the heap. ResetGameState copies the defaults from this module's constant
 * arrays and literals into the fields. SpendGold and RestoreAttack change single fields in place,
 * and ShownValues turns every field into a keyed, labelled UTF-8 text in a fixed order. A fresh
 * state is all zeros, so it needs ResetGameState before its values mean anything.
 */
#include "demo/client/game_state.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "support/text.h"

namespace {

// Each default is the search text of a catalogue row, so applying that row changes it.
const char* const kMysteryShop[5] = {"wpxt", "wpsc", "wptm", "wpqhs1", "slzsp"};  // 神秘商店买…
const char* const kFurnaceIngredients[3] = {"qybd", "qyfp", "qysz"};                // 三个玄铁合成…
const char16_t* const kCharacters[4] = {u"悟空", u"唐僧", u"八戒", u"沙僧"};         // 悟空互穿所有 …

// Zero-fills the whole field first, so a shorter code leaves no bytes of a longer earlier one
// behind. The copy takes only the characters, not their terminator, so for a code under 16
// characters the zero after it comes from the memset.
void CopyAscii(char (&field)[16], const char* value) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, value, std::strlen(value));
}

template <size_t N>
void CopyUtf16(uint16_t (&field)[N], const char16_t* value) {
  std::memset(field, 0, sizeof field);
  // Copies at most N - 1 units, so the last unit always stays zero; an 8-unit name in an 8-unit
  // field would keep only its first 7.
  for (size_t i = 0; i + 1 < N && value[i]; ++i) field[i] = value[i];
}

// strnlen caps the length at 16, so a field filled to its last byte without a terminator still
// gives exactly its 16 characters.
std::string Ascii(const char (&field)[16]) { return std::string(field, strnlen(field, sizeof field)); }

template <size_t N>
std::string Utf16(const uint16_t (&field)[N]) {
  std::u16string units;
  for (size_t i = 0; i < N && field[i]; ++i) units.push_back(static_cast<char16_t>(field[i]));
  return Utf16ToUtf8(units);
}

// A count as decimal text, read once from its place and turned into digits without any
// call in between: a copy of the value left on the stack (by a spill, or a register a
// callee saved) would be found by a search for it, and since the same redraw writes the
// same slot each time, a later copy would narrow along with the gold.
__attribute__((noinline)) void CountDigits(const volatile int32_t* count, char (&out)[16]) {
  int32_t value = *count;
  const bool negative = value < 0;
  // 0u minus the value taken as unsigned gives the magnitude without signed overflow, so
  // -2147483648 becomes 2147483648 and prints as "-2147483648"; twelve reversed slots hold all ten
  // digits.
  uint32_t rest = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char reversed[12];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  int at = 0;
  if (negative) out[at++] = '-';
  while (n > 0) out[at++] = reversed[--n];
  out[at] = '\0';
}

// Passes the field's own address rather than its value, so the read happens inside CountDigits;
// 990 gives "990" and -5 gives "-5".
std::string Count(const int32_t& count) {
  char digits[16];
  CountDigits(&count, digits);
  return digits;
}

std::string Number(double value) {
  char buffer[64];
  // %.15g keeps up to 15 significant digits and drops trailing zeros, so 0.1 shows as "0.1" and
  // 10.0 as "10".
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

}  // namespace

namespace {

// The heap of each state, for FreeGameState.
std::map<GameState*, HANDLE>& Heaps() {
  static std::map<GameState*, HANDLE> heaps;
  return heaps;
}

constexpr double kAttack[2] = {1.0, 10.0};  // 修改攻击（图内修改）: 00…F0 3F 00…24 40

}  // namespace

GameState* NewGameState() {
  const HANDLE heap = HeapCreate(0, 0, 0);
  // HEAP_ZERO_MEMORY zero-fills the block. If either the heap or the block fails, the heap (if
  // made) is destroyed and the caller gets null.
  void* block = heap ? HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(GameState)) : nullptr;
  if (!block) {
    if (heap) HeapDestroy(heap);
    return nullptr;
  }
  auto* state = static_cast<GameState*>(block);
  // Without this entry FreeGameState cannot find the heap; a pointer missing from the map is
  // ignored there.
  Heaps()[state] = heap;
  return state;
}

void FreeGameState(GameState* state) {
  const auto found = Heaps().find(state);
  if (found == Heaps().end()) return;
  // The wipe must come before HeapDestroy, because the block's memory goes with the heap. The
  // entry is erased last, since `found` is still read in the step before.
  SecureZeroMemory(state, sizeof *state);
  HeapDestroy(found->second);
  Heaps().erase(found);
}

bool AttackChanged(const GameState& state) {
  return state.attack[0] != kAttack[0] || state.attack[1] != kAttack[1];
}

bool RestoreAttack(GameState& state) {
  if (!AttackChanged(state)) return false;
  state.attack[0] = kAttack[0];
  state.attack[1] = kAttack[1];
  return true;
}

void SpendGold(GameState& state) {
  // The volatile reference sends the one read and the one write to the state's own memory. With
  // 1000 gold a call leaves 990; with 9 or less nothing changes.
  volatile int32_t& gold = state.gold;
  const int32_t now = gold;
  if (now >= kGoldSpent) gold = now - kGoldSpent;
}

void ResetGameState(GameState& state) {
  for (int i = 0; i < 5; ++i) CopyAscii(state.mysteryShop[i], kMysteryShop[i]);
  CopyAscii(state.pearlShop, "wplwl");         // 珍珠商店买…, cell 1
  CopyAscii(state.diamondMedal, "ptnmwsz");    // 钻石勋章开出…
  CopyAscii(state.minionDrop, "ptdcz");        // 普通小怪掉落…
  for (int i = 0; i < 3; ++i) CopyAscii(state.furnaceIngredients[i], kFurnaceIngredients[i]);
  CopyAscii(state.furnaceProduct, "qyj");      // 青云剑改成…
  CopyAscii(state.shopLimit, "mysterious");    // 无限商店购买次数
  CopyAscii(state.skillCode, "slz~1");         // 悟空_升龙斩1级→2级
  CopyAscii(state.spiritCode, "p_cygsjl");     // 钢石精灵改成…
  CopyAscii(state.slotType, "zbwp");           // 道具错位到时装栏 and the like
  for (int i = 0; i < 4; ++i) CopyUtf16(state.characters[i], kCharacters[i]);
  CopyUtf16(state.petCode, u"monkey3|");       // 火猿改成…
  CopyUtf16(state.petSkill, u"tsml");          // 天生蛮力改成…
  state.attack[0] = kAttack[0];
  state.attack[1] = kAttack[1];
  state.minionDropRate = 0.1;                  // 普通小怪100%爆率
  state.enhanceRate = 0.09;                    // 100％强化到+5
  // All four counts start equal, so a first search for 1000 finds four places.
  state.gold = kFirstGold;
  state.staminaCap = kFirstGold;
  state.arenaPoints = kFirstGold;
  state.guildFunds = kFirstGold;
}

std::vector<ShownValue> ShownValues(const GameState& s) {
  std::vector<ShownValue> values;
  // Push order is the list's order: five shop cells, the single codes, the furnace ingredients,
  // the UTF-16 names, the doubles, then the four counts.
  const char* const shopKeys[5] = {"mystery_shop_1", "mystery_shop_2", "mystery_shop_3", "mystery_shop_4",
                                   "mystery_shop_5"};
  const char* const shopLabels[5] = {"神秘商店第1格", "神秘商店第2格", "神秘商店第3格", "神秘商店第4格",
                                     "神秘商店第5格"};
  for (int i = 0; i < 5; ++i) values.push_back({shopKeys[i], shopLabels[i], Ascii(s.mysteryShop[i])});
  values.push_back({"pearl_shop_1", "珍珠商店第1格", Ascii(s.pearlShop)});
  values.push_back({"diamond_medal", "钻石勋章开出", Ascii(s.diamondMedal)});
  values.push_back({"minion_drop", "普通小怪掉落", Ascii(s.minionDrop)});
  const char* const ingredientKeys[3] = {"furnace_ingredient_1", "furnace_ingredient_2", "furnace_ingredient_3"};
  for (int i = 0; i < 3; ++i) values.push_back({ingredientKeys[i], "炼丹炉材料", Ascii(s.furnaceIngredients[i])});
  values.push_back({"furnace_product", "炼丹炉产物", Ascii(s.furnaceProduct)});
  values.push_back({"shop_limit", "商店购买次数", Ascii(s.shopLimit)});
  values.push_back({"skill_code", "技能代码", Ascii(s.skillCode)});
  values.push_back({"spirit_code", "精灵代码", Ascii(s.spiritCode)});
  values.push_back({"slot_type", "栏位类型", Ascii(s.slotType)});
  const char* const characterKeys[4] = {"character_1", "character_2", "character_3", "character_4"};
  for (int i = 0; i < 4; ++i) values.push_back({characterKeys[i], "人物", Utf16(s.characters[i])});
  values.push_back({"pet_code", "宠物代码", Utf16(s.petCode)});
  values.push_back({"pet_skill", "宠物技能", Utf16(s.petSkill)});
  // Both attack values go on one line with a space between them; the defaults give "1 10".
  values.push_back({"attack", "攻击", Number(s.attack[0]) + " " + Number(s.attack[1])});
  values.push_back({"minion_drop_rate", "普通小怪爆率", Number(s.minionDropRate)});
  values.push_back({"enhance_rate", "强化到+5成功率", Number(s.enhanceRate)});
  values.push_back({"gold", "金币", Count(s.gold)});
  values.push_back({"stamina_cap", "体力上限", Count(s.staminaCap)});
  values.push_back({"arena_points", "竞技积分", Count(s.arenaPoints)});
  values.push_back({"guild_funds", "帮派资金", Count(s.guildFunds)});
  return values;
}

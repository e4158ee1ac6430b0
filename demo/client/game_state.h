// The demo client's simulated game: values in exactly the forms the catalogue rows search
// for (ASCII item codes, UTF-16 names, doubles, byte patterns), held in a private heap of
// their own so that the helper's memory search finds and changes them.
//
// The defaults live in the program image, which the search leaves alone, so "刷新" can
// rebuild the state from them after any modification.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GameState {
  char mysteryShop[5][16];       // 神秘商店 cells 1–5
  char pearlShop[16];            // 珍珠商店 cell 1
  char diamondMedal[16];         // what the diamond medal opens
  char minionDrop[16];           // an ordinary monster's drop
  char furnaceIngredients[3][16];
  char furnaceProduct[16];       // what the furnace produces from them
  char shopLimit[16];            // the shop's purchase counter key
  char skillCode[16];            // a character skill at its level
  char spiritCode[16];           // the spirit the 玄武阵 quest gives
  char slotType[16];             // the slot type of an item
  uint16_t characters[4][8];     // the four characters' names, UTF-16
  uint16_t petCode[16];          // the caught pet, UTF-16
  uint16_t petSkill[8];          // a pet skill's initials, UTF-16
  double attack[2];              // the basic attack pair
  double minionDropRate;         // 普通小怪
  double enhanceRate;            // 100％强化到+5
  int32_t gold;                  // 金币: 花费金币 spends 10 of it, in place
  // Three other counts that hold the gold's first value too and never change, so that a
  // search for it finds more than the gold and has to be narrowed.
  int32_t staminaCap;            // 体力上限
  int32_t arenaPoints;           // 竞技积分
  int32_t guildFunds;            // 帮派资金
};

// The gold (and each of its three look-alikes) when the game starts or is rebuilt.
constexpr int32_t kFirstGold = 1000;
constexpr int32_t kGoldSpent = 10;

// One line of the state as shown and reported: a key for tests, a label for people, the
// value as text (UTF-8).
struct ShownValue {
  const char* key;
  const char* label;
  std::string value;
};

// A zeroed state in a new private heap of its own (so at a new address while an older one
// still exists).
GameState* NewGameState();
// Zeroes the state (no stale copy of its values is left for a search to find) and destroys
// its heap.
void FreeGameState(GameState* state);
void ResetGameState(GameState& state);
// The game's own write-back: 攻击 back to its original pair. True when it had been changed.
bool RestoreAttack(GameState& state);
bool AttackChanged(const GameState& state);
// 花费金币: 10 gold less, written where the gold is (never below 0).
void SpendGold(GameState& state);
std::vector<ShownValue> ShownValues(const GameState& state);

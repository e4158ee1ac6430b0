/*
 * Applies the hotkey rules and builds the texts for the favourites page. CheckCombination judges a
 * combination on its own. Assignments gathers each holder's combination, and CombinationHolder
 * finds a clash with another holder. RefusalReason runs the rules first, then the clash check, and
 * turns the first failure into a GBK message. CombinationText and KeyName give the readable form
 * shown in the column and in those messages.
 */
#include "app/hotkeys.h"

#include <string>

namespace {

// Converts a UTF-8 literal into the GBK Text the page shows.
Text G(const char* utf8) { return Utf8ToGbk(utf8); }

bool IsModifierKey(int key) {
  // A key in this list counts as a modifier, so a combination of modifiers alone is judged NoKey.
  return key == 0x10 || key == 0x11 || key == 0x12 || (key >= 0xA0 && key <= 0xA5) || key == 0x5B || key == 0x5C;
}

std::string KeyName(int key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
  if (key >= 0x60 && key <= 0x69) return "Num " + std::to_string(key - 0x60);
  // For example, key 0x74 gives "F" + (0x74 − 0x70 + 1) = "F5". The range up to 0x87 names F1
  // through F24.
  if (key >= kKeyF1 && key <= 0x87) return "F" + std::to_string(key - kKeyF1 + 1);
  struct Named {
    int key;
    const char* name;
  };
  static const Named kNames[] = {
      {0x08, "Backspace"}, {0x09, "Tab"},      {0x0D, "Enter"},      {0x13, "Pause"},  {0x14, "CapsLock"},
      {0x1B, "Esc"},       {0x20, "Space"},    {0x21, "PgUp"},       {0x22, "PgDn"},   {0x23, "End"},
      {0x24, "Home"},      {0x25, "Left"},     {0x26, "Up"},         {0x27, "Right"},  {0x28, "Down"},
      {0x2C, "PrtSc"},     {0x2D, "Insert"},   {0x2E, "Delete"},     {0x6A, "Num *"},  {0x6B, "Num +"},
      {0x6D, "Num -"},     {0x6E, "Num ."},    {0x6F, "Num /"},      {0x90, "NumLock"}, {0x91, "ScrollLock"},
      {0xBA, ";"},         {0xBB, "="},        {0xBC, ","},          {0xBD, "-"},      {0xBE, "."},
      {0xBF, "/"},         {0xC0, "`"},        {0xDB, "["},          {0xDC, "\\"},     {0xDD, "]"},
      {0xDE, "'"},
  };
  for (const Named& named : kNames) {
    if (named.key == key) return named.name;
  }
  static const char kDigits[] = "0123456789ABCDEF";
  // A key without a name reads as two hex digits. For example, 0xE2 gives "0x" + 'E' + '2' =
  // "0xE2".
  return std::string("0x") + kDigits[(key >> 4) & 0xF] + kDigits[key & 0xF];
}

}  // namespace

ComboVerdict CheckCombination(KeyCombination keys) {
  // The order of the tests decides the verdict. Shift+F12 is Reserved, not Allowed. F5 alone
  // passes the modifier test, while A alone gets NeedsModifier.
  if (keys.key == 0 || IsModifierKey(keys.key)) return ComboVerdict::NoKey;
  if (keys.key == kKeyF12) return ComboVerdict::Reserved;
  if (keys.modifiers == 0 && (keys.key < kKeyF1 || keys.key > kKeyF11)) return ComboVerdict::NeedsModifier;
  return ComboVerdict::Allowed;
}

Text CombinationText(KeyCombination keys) {
  if (keys.Empty()) return {};
  std::string text;
  // The modifiers always read as Ctrl, Alt, Shift, whatever order they were pressed in. For
  // example, Shift+Ctrl+S reads "Ctrl+Shift+S".
  if (keys.modifiers & kComboCtrl) text += "Ctrl+";
  if (keys.modifiers & kComboAlt) text += "Alt+";
  if (keys.modifiers & kComboShift) text += "Shift+";
  return text + KeyName(keys.key);
}

Text HotkeyCellText(KeyCombination keys, bool taken) {
  // An empty combination shows nothing, even when `taken` is set.
  if (keys.Empty()) return {};
  return CombinationText(keys) + (taken ? G(" (已被占用)") : Text());
}

std::vector<HotkeyAssignment> Assignments(const KeptSettings& settings, const std::vector<int32_t>& ids,
                                          const std::vector<FeatureRow>& records) {
  std::vector<HotkeyAssignment> assignments;
  // Only positions present in both lists are looked at.
  for (size_t i = 0; i < ids.size() && i < records.size(); ++i) {
    const KeyCombination keys = settings.HotkeyOf(ids[i], records[i]);
    if (!keys.Empty()) assignments.push_back({{HotkeyHolder::Favourite, ids[i]}, keys});
  }
  if (!settings.applyAllHotkey.Empty()) assignments.push_back({{HotkeyHolder::ApplyAll}, settings.applyAllHotkey});
  if (!settings.pauseHotkey.Empty()) assignments.push_back({{HotkeyHolder::Pause}, settings.pauseHotkey});
  return assignments;
}

std::optional<HotkeyHolder> CombinationHolder(const std::vector<HotkeyAssignment>& assignments, KeyCombination keys,
                                              HotkeyHolder self) {
  for (const HotkeyAssignment& a : assignments) {
    // A match with `self` is skipped, so a holder given its own combination again is not refused.
    // The first other holder in assignment order is returned.
    if (a.keys == keys && !(a.holder == self)) return a.holder;
  }
  return std::nullopt;
}

Text RefusalReason(const std::vector<HotkeyAssignment>& assignments, KeyCombination keys, HotkeyHolder self,
                   const std::function<Text(const HotkeyHolder&)>& nameOf) {
  // The rules come before the clash check, so a combination the rules refuse never names a holder.
  // An empty result means `self` may have `keys`.
  switch (CheckCombination(keys)) {
    case ComboVerdict::NoKey:
      return G("请在 Ctrl、Alt、Shift 之外再按一个键。");
    case ComboVerdict::NeedsModifier:
      return CombinationText(keys) + G(" 不能单独使用：请与 Ctrl、Alt 或 Shift 一起按，或用 F1～F11。");
    case ComboVerdict::Reserved:
      return G("F12 由系统保留，不能用作热键。");
    case ComboVerdict::Allowed:
      break;
  }
  if (const std::optional<HotkeyHolder> holder = CombinationHolder(assignments, keys, self)) {
    return CombinationText(keys) + G(" 已是“") + nameOf(*holder) + G("”的热键。");
  }
  return {};
}

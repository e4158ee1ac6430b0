// The hotkeys of the favourites page, as plain rules: which key combinations may be given
// (at least one of Ctrl, Alt or Shift with a key, or F1–F11 alone; F12 is the system's),
// that no two holders share one, and how a combination reads ("Ctrl+Alt+F5").
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "feature_list/kept_file.h"
#include "support/text.h"

// The system's virtual keys that the rules name.
inline constexpr int kKeyF1 = 0x70, kKeyF11 = 0x7A, kKeyF12 = 0x7B;

enum class ComboVerdict {
  Allowed,
  NoKey,          // nothing, or modifiers without a key
  NeedsModifier,  // a key alone that is not F1–F11
  Reserved,       // F12, with or without modifiers
};
ComboVerdict CheckCombination(KeyCombination keys);

// "Ctrl+Alt+Shift+F5": the modifiers in that order, then the key's name.
Text CombinationText(KeyCombination keys);
// The hotkey column's text: the combination, with " (已被占用)" while another program holds it.
Text HotkeyCellText(KeyCombination keys, bool taken);

// Who has a combination on the page: a favourite (by record id) or a program hotkey.
struct HotkeyHolder {
  enum Kind { Favourite, ApplyAll, Pause } kind = Favourite;
  int32_t id = 0;  // of a favourite
  bool operator==(const HotkeyHolder&) const = default;
};
struct HotkeyAssignment {
  HotkeyHolder holder;
  KeyCombination keys;
};

// Every holder with a combination: the favourites' in list order, then 全部修改, 暂停保持.
std::vector<HotkeyAssignment> Assignments(const KeptSettings& settings, const std::vector<int32_t>& ids,
                                          const std::vector<FeatureRow>& records);
// The holder other than `self` that already has `keys`.
std::optional<HotkeyHolder> CombinationHolder(const std::vector<HotkeyAssignment>& assignments, KeyCombination keys,
                                              HotkeyHolder self);
// Why `self` cannot have `keys` (GBK, for the box and the status); empty when it can.
// `nameOf` names another holder for the reason.
Text RefusalReason(const std::vector<HotkeyAssignment>& assignments, KeyCombination keys, HotkeyHolder self,
                   const std::function<Text(const HotkeyHolder&)>& nameOf);

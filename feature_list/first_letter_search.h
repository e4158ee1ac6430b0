// First-letter search over feature rows.
//
// A keyword with Chinese characters is looked for in the names as it is; any other
// keyword is matched against the first-letter form of the names, in which every
// Chinese character stands as the first letter of its pinyin ("qlg" finds "虬龙棍").
#pragma once
#include <string_view>
#include <vector>

#include "catalogue/feature_row.h"
#include "support/first_letters.h"
#include "support/text.h"

// The grey hint the search box shows while it is empty: "支持首字母搜索" (GBK).
const Text& CueText();

// True when the text holds at least one character in U+4E00–U+9FA5.
bool ContainsHanzi(const Text& text);

// Case-sensitive byte containment that starts only on character boundaries, stepping
// over two-byte GBK characters as units.
bool ContainsAtCharacterBoundary(std::string_view text, std::string_view key);

// The keyword without leading and trailing spaces (ASCII and the full-width space).
Text TrimSearchKeyword(std::string_view raw);

// The rows (copies, in order) whose names match the keyword: literally when it holds a
// Chinese character, by first letters otherwise. The keyword is used as given (trim it
// first); an empty keyword matches every row.
std::vector<FeatureRow> SearchFeatures(const Text& keyword, const std::vector<FeatureRow>& rows);

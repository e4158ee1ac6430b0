// The pinyin readings of the Chinese characters of GB2312, from the carried table
// PinyinTable: one line per character, "字 reading[,reading…]" (GBK, CR LF).
#pragma once
#include <vector>

#include "support/text.h"

// The readings of the two-byte GBK code, in table order; empty when the code is outside
// lead 0xB0–0xF7 / trail 0xA1–0xFE or has no reading.
const std::vector<Text>& PinyinReadings(unsigned char lead, unsigned char trail);

// The first letter of the first reading, or 0 when there is none.
char PinyinFirstLetter(unsigned char lead, unsigned char trail);

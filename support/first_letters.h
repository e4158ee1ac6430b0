// The pinyin first-letter form of a text: every Chinese character of GB2312 stands as the
// first letter of its first reading ("虬龙棍" is "qlg"). The feature list searches by it and
// the pet generator pairs names by it.
#pragma once
#include <string_view>

#include "support/text.h"

// The first-letter form: full-width ASCII becomes half-width (on a copy), each Chinese
// character of GB2312 becomes the first letter of its first reading, other two-byte
// characters vanish and one-byte characters stay.
Text FirstLetters(std::string_view text);

// True when the text, spaces removed, is longer than one byte and every byte of it is
// 0x80 or above: the test FirstLetters applies to each two-byte character.
bool IsDoubleByteHanzi(std::string_view twoBytes);

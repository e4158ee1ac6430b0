// Tests write their texts in UTF-8 source; G() turns them into the program's GBK.
#pragma once
#include <string>

#include "support/text.h"

inline Text G(const std::string& utf8) { return Utf8ToGbk(utf8); }

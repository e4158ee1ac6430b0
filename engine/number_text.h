// Numbers held as text. Full-width forms are turned into ASCII first; the result is then
// read the way the C library's atof and atoi read: leading blanks skipped, reading stops
// at the first character that cannot continue the number, no number gives 0.
#pragma once
#include <cstdint>
#include <string_view>

#include "support/text.h"

// The text with the GBK full-width forms of the ASCII characters (A3A1 … A3FE) and the
// ideographic space (A1A1) replaced by their ASCII forms. Other characters stay as they are.
Text FullWidthToAscii(std::string_view text);

// Decimal reading like atof (no hexadecimal, infinity or NaN forms); out-of-range values
// become infinity or zero as strtod gives them.
double ReadDecimalDouble(std::string_view text);
// Decimal reading like atoi; a value beyond 32 bits saturates, as the Windows runtime does.
int32_t ReadDecimalInt(std::string_view text);
// The 64-bit reading (atoll); saturates beyond 64 bits.
int64_t ReadDecimalInt64(std::string_view text);

// A text's Unicode form: the bytes of its UTF-16LE encoding as upper-case hexadecimal
// pairs separated by single spaces ("中" is "2D 4E"), the notation of byte-array values.
#pragma once
#include <functional>
#include <string_view>

#include "support/text.h"

// GBK text to its Unicode form; the empty text gives the empty text.
Text UnicodeHexEncode(std::string_view text);
// Unicode form back to GBK text. Any single character may separate the pairs; a
// trailing odd byte is ignored and the text ends at the first U+0000.
Text UnicodeHexDecode(std::string_view hex);

// Two upper-case digits per byte, no separators.
Text BytesToHex(std::string_view bytes);
// Reads the text two characters at a time (one at the end of an odd length); within a
// pair only hexadecimal digits count, no digit gives 0, and the low 8 bits form a byte.
std::string HexPairsToBytes(std::string_view text);

// Both conversions call `hook` after every byte so that a long text converted on the
// GUI thread keeps the windows alive. The hook runs only on the thread that installed
// it; on every other thread it is skipped. An empty hook removes it.
void SetHexConversionMessageHook(std::function<void()> hook);

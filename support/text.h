// The program's text type and its conversions.
//
// Every text inside the program is a GBK (code page 936) byte string. Conversion to
// UTF-16 or UTF-8 happens only at a boundary: the Windows API, PCRE2, the command line.
#pragma once
#include <string>
#include <string_view>

using Text = std::string;          // GBK bytes
using WideBuffer = std::string;    // UTF-16LE code units as bytes

// UTF-16LE buffer of the text. The conversion covers the text and its terminating NUL,
// so the buffer ends in two zero bytes unless dropTerminator is set. Empty text gives
// an empty buffer.
WideBuffer TextToWide(std::string_view text, bool dropTerminator = false);
// GBK text of a UTF-16LE buffer, stopping at the first U+0000.
Text WideToText(std::string_view wide);
// GBK text of UTF-8 bytes (up to the first NUL); characters GBK cannot hold become '?'.
Text Utf8ToGbk(std::string_view utf8);
// UTF-8 of GBK text (for the command line and JSON).
std::string GbkToUtf8(std::string_view gbk);

// The same conversions with UTF-16 as code units, for code that works on characters.
std::u16string GbkToUtf16(std::string_view gbk);
Text Utf16ToGbk(std::u16string_view utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

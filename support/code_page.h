// Decoding bytes of a Windows code page (65001 UTF-8, 950 Big5, 932 Shift_JIS, 1252 …)
// into UTF-16: MultiByteToWideChar on Windows, iconv natively.
#pragma once
#include <optional>
#include <string>
#include <string_view>

// The UTF-16 of `bytes` read in `codePage`; bytes that do not decode become U+FFFD or
// the code page's default character. Nothing when this system cannot decode the code page.
std::optional<std::u16string> DecodeCodePage(std::string_view bytes, unsigned codePage);

/*
 * Builds the byte-buffer and UTF-8 conversions on the UTF-16 code-unit conversions. UTF-16LE is
 * packed into and out of byte strings by hand, and the text is cut at its first NUL before it is
 * converted.
 */
#include "support/text.h"


// The byte-buffer forms are built on the code-unit forms, which each platform file
// provides (code page 936 through the Windows API; iconv's CP936 natively).

WideBuffer TextToWide(std::string_view text, bool dropTerminator) {
  if (text.empty()) return {};
  // Only the part before an embedded NUL is converted: "ab\0c" gives a, b, then the added
  // terminator, which is 6 bytes.
  std::u16string units = GbkToUtf16(text.substr(0, text.find('\0')));
  units.push_back(u'\0');
  if (dropTerminator) units.pop_back();
  WideBuffer out(units.size() * 2, '\0');
  for (size_t i = 0; i < units.size(); ++i) {
    // The low byte is written first, so the buffer is little-endian whatever the host's byte
    // order.
    out[2 * i] = static_cast<char>(units[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return out;
}

Text WideToText(std::string_view wide) {
  std::u16string units;
  units.reserve(wide.size() / 2);
  // A trailing odd byte has no partner and is ignored.
  for (size_t i = 0; i + 1 < wide.size(); i += 2) {
    char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(wide[i]) |
                                          (static_cast<unsigned char>(wide[i + 1]) << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  return Utf16ToGbk(units);
}

Text Utf8ToGbk(std::string_view utf8) {
  size_t nul = utf8.find('\0');
  if (nul != std::string_view::npos) utf8 = utf8.substr(0, nul);
  return Utf16ToGbk(Utf8ToUtf16(utf8));
}

std::string GbkToUtf8(std::string_view gbk) { return Utf16ToUtf8(GbkToUtf16(gbk)); }

/*
 * Converts between GBK and UTF-16 with the Windows API, each direction in two calls: one without a
 * buffer to get the size, and one that fills it. Empty input or a failed count gives empty text.
 */
#include <windows.h>

#include "support/text.h"

// Code page 936 through the Windows API, whatever the system's ANSI code page is.

std::u16string GbkToUtf16(std::string_view gbk) {
  if (gbk.empty()) return {};
  int units = MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
  if (units <= 0) return {};
  std::u16string out(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()),
                      reinterpret_cast<wchar_t*>(out.data()), units);
  return out;
}

Text Utf16ToGbk(std::u16string_view utf16) {
  if (utf16.empty()) return {};
  auto* wide = reinterpret_cast<const wchar_t*>(utf16.data());
  // WC_COMPOSITECHECK folds a base character and its combining marks into a precomposed character
  // before mapping to GBK.
  int bytes = WideCharToMultiByte(936, WC_COMPOSITECHECK, wide, static_cast<int>(utf16.size()),
                                  nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  Text out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(936, WC_COMPOSITECHECK, wide, static_cast<int>(utf16.size()), out.data(),
                      bytes, nullptr, nullptr);
  return out;
}

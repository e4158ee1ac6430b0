/*
 * Decodes through MultiByteToWideChar in two passes: a first call without a buffer counts the
 * UTF-16 units, and the second fills a string of that size.
 */
#include <windows.h>

#include "support/code_page.h"

std::optional<std::u16string> DecodeCodePage(std::string_view bytes, unsigned codePage) {
  if (!IsValidCodePage(codePage)) return std::nullopt;
  if (bytes.empty()) return std::u16string();
  // Flags 0: some code pages (50220, 52936, 54936 among them) refuse any other.
  const int length = static_cast<int>(bytes.size());
  int units = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
  // A failed count gives nothing.
  if (units <= 0) return std::nullopt;
  std::u16string out(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(out.data()), units);
  return out;
}

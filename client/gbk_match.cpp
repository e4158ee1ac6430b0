#include "client/gbk_match.h"

namespace {
unsigned char Byte(std::string_view text, size_t i) { return static_cast<unsigned char>(text[i]); }

unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }
}  // namespace

bool IsGbkLeadAt(std::string_view text, size_t index) {
  return index + 1 < text.size() && Byte(text, index) >= 0x81 && Byte(text, index) <= 0xFE;
}

bool SameFileName(std::string_view a, std::string_view b, bool caseSensitive) {
  if (a.size() != b.size()) return false;
  if (caseSensitive) return a == b;
  size_t i = 0;
  while (i < a.size()) {
    if (IsGbkLeadAt(a, i)) {
      // Both bytes of a two-byte character compare exactly: 0x81 0x41 and 0x81 0x61 are
      // different characters, not one letter in two cases.
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      i += 2;
      continue;
    }
    if (FoldAscii(Byte(a, i)) != FoldAscii(Byte(b, i))) return false;
    ++i;
  }
  return true;
}

bool ContainsAtCharacterStart(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  for (size_t i = 0; i + part.size() <= text.size(); i += IsGbkLeadAt(text, i) ? 2 : 1) {
    if (text.compare(i, part.size(), part) == 0) return true;
  }
  return false;
}

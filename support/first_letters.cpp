/*
 * Builds the first-letter form in two passes over GBK bytes. HalfWidth first rewrites full-width
 * forms as one byte, then FirstLetters keeps the one-byte characters, looks up each remaining
 * two-byte pair in the pinyin table and drops the pairs that get no letter.
 */
#include "support/first_letters.h"

#include "support/pinyin_table.h"

namespace {

bool IsLeadByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Length of the character starting at `i`: two bytes for a lead byte with a byte after
// it, otherwise one.
size_t CharLength(std::string_view text, size_t i) {
  // A lead byte that is the text's last byte counts as one byte, so the trail index stays inside
  // the text.
  return IsLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
}

// Full-width ASCII, the full-width space, "～", "☆" and "★" in their half-width forms.
Text HalfWidth(std::string_view text) {
  Text out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t len = CharLength(text, i);
    if (len == 2) {
      unsigned char lead = static_cast<unsigned char>(text[i]);
      unsigned char trail = static_cast<unsigned char>(text[i + 1]);
      if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
        // Clearing the high bit maps the trail onto ASCII: 0xC1 gives 0x41.
        out.push_back(static_cast<char>(trail & 0x7F));
      } else if (lead == 0xA1 && trail == 0xA1) {
        out.push_back(' ');
      } else if (lead == 0xA1 && trail == 0xAB) {
        out.push_back('~');
      } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
        out.push_back('*');
      } else {
        out.append(text.substr(i, 2));
      }
    } else {
      out.push_back(text[i]);
    }
    i += len;
  }
  return out;
}

}  // namespace

bool IsDoubleByteHanzi(std::string_view twoBytes) {
  size_t nonSpace = 0;
  for (char c : twoBytes) {
    if (c != ' ') ++nonSpace;
  }
  // A single byte, or a pair that is mostly spaces, never counts.
  if (nonSpace <= 1) return false;
  for (char c : twoBytes) {
    if (!IsLeadByte(c)) return false;
  }
  return true;
}

Text FirstLetters(std::string_view text) {
  const Text half = HalfWidth(text);
  Text out;
  out.reserve(half.size());
  for (size_t i = 0; i < half.size();) {
    if (!IsLeadByte(half[i])) {
      out.push_back(half[i]);
      ++i;
      continue;
    }
    // At the text's end this view may hold a single byte; it then fails the test, and i += 2 ends
    // the loop.
    std::string_view pair = std::string_view(half).substr(i, 2);
    if (IsDoubleByteHanzi(pair)) {
      char letter = PinyinFirstLetter(static_cast<unsigned char>(pair[0]),
                                      static_cast<unsigned char>(pair[1]));
      if (letter) out.push_back(letter);
    }
    i += 2;
  }
  return out;
}

/*
 * Converts between UTF-8 bytes and UTF-16 code units with two separate loops and no shared state.
 * The decoder reads one lead byte, checks and collects its continuation bytes into a code point,
 * and writes one unit or a surrogate pair. The encoder joins a valid surrogate pair into one code
 * point and writes one to four bytes.
 */
#include "support/text.h"

// UTF-8 <-> UTF-16 by hand: the same on every build. Malformed UTF-8 becomes U+FFFD;
// a lone surrogate becomes U+FFFD on the way out.

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  auto byteAt = [&](size_t k) { return static_cast<unsigned char>(utf8[k]); };
  while (i < utf8.size()) {
    unsigned char lead = byteAt(i);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (lead < 0x80) {
      cp = lead;
    } else if (lead >= 0xC2 && lead <= 0xF4) {
      // A malformed sequence becomes one U+FFFD for its maximal valid prefix, as the
      // Windows decoder does.
      size_t need = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
      // The lead keeps 5, 4 or 3 payload bits for 2, 3 or 4 bytes. For "中" as E4 B8 AD the value
      // starts at 4, becomes 0x138, then 0x4E2D.
      char32_t v = lead & (0x7F >> need);
      size_t k = 1;
      for (; k < need && i + k < utf8.size(); ++k) {
        unsigned char c = byteAt(i + k);
        bool ok = k == 1 ? (c >= low && c <= high) : (c & 0xC0) == 0x80;
        if (!ok) break;
        v = (v << 6) | (c & 0x3F);
      }
      // On a bad or missing continuation byte, k counts only the bytes already accepted, so the
      // offending byte starts the next sequence. A lead of 0x80..0xC1 or above 0xF4 is one
      // replaced byte.
      len = k;
      if (k == need) cp = v;
    }
    if (cp >= 0x10000) {
      // U+1F600 gives 0xF600 after the subtraction, hence D83D then DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

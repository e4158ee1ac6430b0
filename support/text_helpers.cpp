#include "support/text_helpers.h"

#include <algorithm>

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Bytes of the GBK character at `at`: two for a lead byte with a byte behind it, else one.
size_t CharWidth(const Text& text, size_t at) {
  return IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

bool MatchesBytesAt(const Text& text, const Text& needle, size_t at) {
  return at + needle.size() <= text.size() && text.compare(at, needle.size(), needle) == 0;
}

// Ignoring case, character by character from `at`, a character boundary of `text`:
// one-byte characters compare with ASCII letters folded, two-byte characters byte for
// byte. A trail byte is never folded (丄, 81 41, is not 乤, 81 61) and never compared
// with a one-byte character of the needle.
bool MatchesIgnoringCaseAt(const Text& text, const Text& needle, size_t at) {
  if (at + needle.size() > text.size()) return false;
  for (size_t i = 0; i < needle.size();) {
    const size_t width = CharWidth(needle, i);
    if (CharWidth(text, at + i) != width) return false;
    if (width == 1 ? FoldAscii(text[at + i]) != FoldAscii(needle[i])
                   : text.compare(at + i, 2, needle, i, 2) != 0)
      return false;
    i += width;
  }
  return true;
}

}  // namespace

// A case-sensitive search compares bytes and may start at any byte. Ignoring case, a
// match starts only where a character starts, counting characters from the text's
// first byte, so that a trail byte is never taken for a letter.
int FindText(const Text& text, const Text& needle, int from, bool ignoreCase) {
  if (needle.empty() || needle.size() > text.size()) return -1;
  size_t start = from < 1 ? 0 : static_cast<size_t>(from - 1);
  if (!ignoreCase) {
    for (size_t at = start; at + needle.size() <= text.size(); ++at) {
      if (MatchesBytesAt(text, needle, at)) return static_cast<int>(at + 1);
    }
    return -1;
  }
  for (size_t at = 0; at + needle.size() <= text.size(); at += CharWidth(text, at)) {
    if (at >= start && MatchesIgnoringCaseAt(text, needle, at)) return static_cast<int>(at + 1);
  }
  return -1;
}

int FindTextBackward(const Text& text, const Text& needle, int from, bool ignoreCase) {
  if (needle.empty() || needle.size() > text.size() || from < 1) return -1;
  size_t last = std::min(static_cast<size_t>(from - 1), text.size() - needle.size());
  if (!ignoreCase) {
    for (size_t at = last + 1; at-- > 0;) {
      if (MatchesBytesAt(text, needle, at)) return static_cast<int>(at + 1);
    }
    return -1;
  }
  int found = -1;
  for (size_t at = 0; at <= last; at += CharWidth(text, at)) {
    if (MatchesIgnoringCaseAt(text, needle, at)) found = static_cast<int>(at + 1);
  }
  return found;
}

Text TextBetween(const Text& text, const Text& startMarker, const Text& endMarker,
                 int startPosition, bool ignoreCase) {
  int found = FindText(text, startMarker, startPosition < 1 ? 1 : startPosition, ignoreCase);
  if (found < 0) return {};
  int contentStart = found + static_cast<int>(startMarker.size());
  int end = FindText(text, endMarker, contentStart, ignoreCase);
  if (end < 0) return {};
  return text.substr(static_cast<size_t>(contentStart - 1), static_cast<size_t>(end - contentStart));
}

Text TextBefore(const Text& text, const Text& separator, int position, bool ignoreCase) {
  const int length = static_cast<int>(text.size());
  int found;
  if (position >= 0) {
    found = FindText(text, separator, position == 0 ? 1 : position, ignoreCase);
  } else if (position == -1) {
    found = FindTextBackward(text, separator, length, ignoreCase);
  } else {
    found = FindTextBackward(text, separator, length + position + 1, ignoreCase);
  }
  if (found < 0) return {};
  return text.substr(0, static_cast<size_t>(found - 1));
}

Text TextAfter(const Text& text, const Text& separator, int position, bool ignoreCase) {
  const int length = static_cast<int>(text.size());
  int found;
  if (position == 0) {
    found = FindTextBackward(text, separator, length, ignoreCase);
  } else if (position > 0) {
    found = FindTextBackward(text, separator, length - position + 1, ignoreCase);
  } else if (position == -1) {
    found = FindText(text, separator, 1, ignoreCase);
  } else {
    found = FindText(text, separator, -position, ignoreCase);
  }
  if (found < 0) return {};
  return text.substr(static_cast<size_t>(found - 1) + separator.size());
}

Text TrimSpaces(const Text& text) {
  // Walk whole characters so that A1 A1 is only taken as a full-width space where it
  // really is one, never as the tail of another double-byte character.
  size_t begin = 0;
  size_t end = 0;          // end of the last character that is not a space
  bool leading = true;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t width = (IsLeadByte(c) && i + 1 < text.size()) ? 2 : 1;
    bool space = (width == 1 && c == ' ') ||
                 (width == 2 && c == 0xA1 && static_cast<unsigned char>(text[i + 1]) == 0xA1);
    if (!space) {
      if (leading) begin = i;
      leading = false;
      end = i + width;
    }
    i += width;
  }
  return leading ? Text() : text.substr(begin, end - begin);
}

std::vector<Text> SplitText(const Text& text, const Text& separator) {
  std::vector<Text> items;
  if (text.empty()) return items;
  if (separator.empty()) return {text};
  size_t start = 0;
  for (size_t at = text.find(separator); at != Text::npos; at = text.find(separator, start)) {
    items.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  items.push_back(text.substr(start));
  return items;
}

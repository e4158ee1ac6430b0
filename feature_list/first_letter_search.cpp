#include "feature_list/first_letter_search.h"

#include "feature_list/pinyin_table.h"
#include "support/regex_object.h"

namespace {

bool IsLeadByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Length of the character starting at `i`: two bytes for a lead byte with a byte after
// it, otherwise one.
size_t CharLength(std::string_view text, size_t i) {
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

bool IsSpaceAt(std::string_view text, size_t i, size_t len) {
  return (len == 1 && text[i] == ' ') ||
         (len == 2 && text[i] == '\xA1' && text[i + 1] == '\xA1');
}

}  // namespace

const Text& CueText() {
  static const Text cue = Utf8ToGbk("支持首字母搜索");
  return cue;
}

bool IsDoubleByteHanzi(std::string_view twoBytes) {
  size_t nonSpace = 0;
  for (char c : twoBytes) {
    if (c != ' ') ++nonSpace;
  }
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

bool ContainsHanzi(const Text& text) {
  RegexObject regex;
  regex.CreateAndExecute("[\\u4e00-\\u9fa5]", text);
  bool found = regex.MatchCount() > 0;
  regex.Release();
  return found;
}

bool ContainsAtCharacterBoundary(std::string_view text, std::string_view key) {
  if (key.empty()) return true;
  for (size_t i = 0; i + key.size() <= text.size(); i += CharLength(text, i)) {
    if (text.compare(i, key.size(), key) == 0) return true;
  }
  return false;
}

Text TrimSearchKeyword(std::string_view raw) {
  size_t begin = raw.size(), end = 0;
  for (size_t i = 0; i < raw.size();) {
    size_t len = CharLength(raw, i);
    if (!IsSpaceAt(raw, i, len)) {
      if (begin == raw.size()) begin = i;
      end = i + len;
    }
    i += len;
  }
  if (begin >= end) return {};
  return Text(raw.substr(begin, end - begin));
}

std::vector<FeatureRow> SearchFeatures(const Text& keyword, const std::vector<FeatureRow>& rows) {
  std::vector<FeatureRow> hits;
  if (ContainsHanzi(keyword)) {
    for (const FeatureRow& row : rows) {
      if (ContainsAtCharacterBoundary(row.功能名称, keyword)) hits.push_back(row);
    }
  } else {
    const Text key = FirstLetters(keyword);
    for (const FeatureRow& row : rows) {
      if (ContainsAtCharacterBoundary(FirstLetters(row.功能名称), key)) hits.push_back(row);
    }
  }
  return hits;
}

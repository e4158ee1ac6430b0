#include "feature_list/first_letter_search.h"

#include "support/regex_object.h"

namespace {

bool IsLeadByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Length of the character starting at `i`: two bytes for a lead byte with a byte after
// it, otherwise one.
size_t CharLength(std::string_view text, size_t i) {
  return IsLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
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

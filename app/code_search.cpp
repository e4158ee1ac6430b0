/*
 * Splits the carried code table into lines and filters them. A keyword holding Chinese characters
 * is looked for literally in each line, and any other keyword is looked for in the first letters
 * of each line; both matches must fall at a character boundary.
 */
#include "app/code_search.h"

#include "data/carried_data.h"
#include "feature_list/first_letter_search.h"

std::string_view CodeViewerTable() { return CarriedTable("CodeViewerTable"); }

std::vector<Text> SplitCodeViewerLines(std::string_view table) {
  std::vector<Text> lines;
  size_t start = 0;
  // Each CR LF ends one piece, and the text after the last CR LF is pushed below even when it is
  // empty. For example, "a\r\nb\r\n" gives "a", "b" and "".
  for (size_t cut; (cut = table.find("\r\n", start)) != std::string_view::npos; start = cut + 2) {
    lines.emplace_back(table.substr(start, cut - start));
  }
  lines.emplace_back(table.substr(start));
  return lines;
}

Text CodeSearch(const Text& raw, std::string_view table, const std::vector<Text>& lines) {
  const Text keyword = TrimSearchKeyword(raw);
  // The untrimmed text is compared with the cue, so a box still showing its cue displays the whole
  // table.
  if (keyword.empty() || raw == CueText()) return Text(table);
  Text shown;
  const bool literal = ContainsHanzi(keyword);
  const Text key = literal ? keyword : FirstLetters(keyword);
  for (const Text& line : lines) {
    const bool hit = literal ? ContainsAtCharacterBoundary(line, key) : ContainsAtCharacterBoundary(FirstLetters(line), key);
    if (hit) shown += line + "\r\n";
  }
  return shown;
}

// The code viewer's table and search, over the carried table itself.
#include <gtest/gtest.h>

#include "app/code_search.h"
#include "feature_list/first_letter_search.h"
#include "tests/gbk_literal.h"

namespace {

// The split table has 397 lines, and the last one is empty, so the format loop below skips it.
TEST(CodeViewerTable, HasItsLinesInTheirFormat) {
  const std::string_view table = CodeViewerTable();
  const std::vector<Text> lines = SplitCodeViewerLines(table);
  ASSERT_EQ(lines.size(), 397u);
  EXPECT_EQ(lines.front(), G("虬龙棍--[3]--qlg"));
  EXPECT_EQ(lines[395], G("炎马--[9]--roomhorse"));
  EXPECT_EQ(lines.back(), "");
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const Text& line = lines[i];
    // rfind takes the last markers, so a name that itself held "--[" would still parse. The
    // bracketed number must equal the code's byte length: "qlg" gives 3.
    const size_t open = line.rfind("--["), close = line.rfind("]--");
    ASSERT_NE(open, Text::npos) << i;
    ASSERT_NE(close, Text::npos) << i;
    const Text code = line.substr(close + 3);
    EXPECT_EQ(std::to_string(code.size()), line.substr(open + 3, close - open - 3)) << i;
  }
}

TEST(CodeSearch, ShowsTheMatchingLinesOrTheWholeTable) {
  const std::string_view table = CodeViewerTable();
  const std::vector<Text> lines = SplitCodeViewerLines(table);
  Text dragon;
  // The expected result for "龙" is built from the table itself: every line holding that character
  // at a character boundary, in table order, each ended by CRLF.
  for (const Text& line : lines) {
    if (ContainsAtCharacterBoundary(line, G("龙"))) dragon += line + "\r\n";
  }
  struct Case {
    const char* raw;
    Text shown;
  };
  const Case cases[] = {
      {"qlg", G("虬龙棍--[3]--qlg\r\n")},
      {"  qlg　", G("虬龙棍--[3]--qlg\r\n")},  // trimmed, the full-width space too
      {"ｑｌｇ", G("虬龙棍--[3]--qlg\r\n")},     // full-width letters count as half-width
      {"ufo", G("小飞--[3]--ufo\r\n")},
      {"龙", dragon},
      {"", Text(table)},
      {"   ", Text(table)},
      {"支持首字母搜索", Text(table)},
      {"QLG", ""},  // first letters are lower case
      {"zzqqxxjj", ""},
  };
  // Each raw query goes through G before the search, and the raw text names any failing case.
  for (const Case& c : cases) EXPECT_EQ(CodeSearch(G(c.raw), table, lines), c.shown) << c.raw;
}

}  // namespace

#include <gtest/gtest.h>

#include "support/text_helpers.h"
#include "tests/gbk_literal.h"

namespace {

TEST(TextBetween, Cases) {
  struct Case {
    const char* name;
    std::string text, start, end;
    int from;
    bool ignoreCase;
    std::string expected;
  } cases[] = {
      {"bulletin version", "主程序最新【1.2】版本", "主程序最新【", "】版本", 0, false, "1.2"},
      {"end marker missing", "主程序最新【1.2", "主程序最新【", "】版本", 0, false, ""},
      {"start marker missing", "abc", "x", "c", 0, false, ""},
      {"markers touch", "a<>b", "<", ">", 0, false, ""},
      {"from a position", "<1><2>", "<", ">", 2, false, "2"},
      {"case-sensitive by default", "<A>x</a>", "<a>", "</a>", 0, false, ""},
      {"ignoring case", "<A>x</a>", "<a>", "</A>", 0, true, "x"},
      {"first pair wins", "[a][b]", "[", "]", 0, false, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextBetween(G(c.text), G(c.start), G(c.end), c.from, c.ignoreCase), G(c.expected));
  }
}

// 丄 is 81 41 and 乤 81 61: their trail bytes are the ASCII codes of "A" and "a".
TEST(FindText, IgnoringCaseFoldsOnlyOneByteLetters) {
  struct Case {
    const char* name;
    std::string text, needle;  // UTF-8 here
    int forward;   // FindText from 1
    int backward;  // FindTextBackward from the end
  } cases[] = {
      {"ASCII letters fold", "xABC", "abc", 2, 2},
      {"first and last of two", "abcABC", "ABC", 1, 4},
      {"trail bytes do not fold", "丄", "乤", -1, -1},
      {"the same character matches", "x乤", "乤", 2, 2},
      {"a trail byte is no letter", "丄", "a", -1, -1},
      {"nor when it is a capital", "乤", "A", -1, -1},
      {"a letter behind the character is", "丄a", "A", 3, 3},
      {"backward steps over the trail byte", "a丄", "A", 1, 1},
      {"mixed text", "Key中：Value", "key中：value", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Text text = G(c.text);
    const Text needle = G(c.needle);
    EXPECT_EQ(FindText(text, needle, 1, true), c.forward);
    EXPECT_EQ(FindTextBackward(text, needle, static_cast<int>(text.size()), true), c.backward);
  }
  // From a trail byte on, the search starts at the next character.
  EXPECT_EQ(FindText(G("丄Aa"), "a", 2, true), 3);
  EXPECT_EQ(FindTextBackward(G("Aa丄"), "a", 4, true), 2);
  // Half a character in the needle never matches a whole one; a lone lead byte at the
  // end of a text is a character of its own.
  EXPECT_EQ(FindText(G("中A"), "\xD6", 1, true), -1);
  EXPECT_EQ(FindText("a\x81", "\x81", 1, true), 2);
  // The cutting operations pass the flag on.
  EXPECT_EQ(TextBetween(G("丄<x>乤<y>"), "<", ">", 0, true), "x");
  EXPECT_EQ(TextAfter(G("丄k乤K:v"), "k:", 0, true), "v");
  EXPECT_EQ(TextAfter(G("乤:v"), "a:", 0, true), "");
  EXPECT_EQ(TextBefore(G("w乤A"), "a", 0, true), G("w乤"));
}

// Without the flag a search is byte-wise, as positions are: it may start anywhere.
TEST(FindText, CaseSensitiveIsByteWise) {
  EXPECT_EQ(FindText(G("丄"), "A"), 2);
  EXPECT_EQ(FindText(G("丄"), "a"), -1);
  EXPECT_EQ(FindTextBackward(G("a丄"), "A", 3), 3);
}

TEST(TextBeforeAndAfter, PositionRules) {
  const Text t = "a-b-c-d";  // separators at 2, 4 and 6
  struct Case {
    int position;
    std::string before, after;
  } cases[] = {
      {0, "a", "d"},           // before: the first; after: the last
      {2, "a", "d"},           // before: forward from 2; after: backward from 6
      {3, "a-b", "c-d"},       // before: forward from 3; after: backward from 5
      {-1, "a-b-c", "b-c-d"},  // before: backward from the end; after: forward from 1
      {-3, "a-b", "c-d"},      // before: backward from 5; after: forward from 3
      {7, "", ""},             // before: forward from 7; after: backward from 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(TextBefore(t, "-", c.position), c.before);
    EXPECT_EQ(TextAfter(t, "-", c.position), c.after);
  }
  EXPECT_EQ(TextBefore("abc", "-"), "");
  EXPECT_EQ(TextAfter("abc", "-"), "");
  EXPECT_EQ(TextAfter("Key: A", "key: ", 0, true), "A");
  EXPECT_EQ(TextBefore(G("名字--代码"), "--"), G("名字"));
}

TEST(Trim, AsciiAndFullWidthSpaces) {
  EXPECT_EQ(TrimSpaces(G(" 　a b　 ")), G("a b"));
  EXPECT_EQ(TrimSpaces("\ta\n"), "\ta\n");
  EXPECT_EQ(TrimSpaces(G("　　")), "");
  // "啊" is B0 A1: its trail byte followed by A1 must not be read as a full-width space.
  EXPECT_EQ(TrimSpaces(G("啊") + "\xA1"), G("啊") + "\xA1");
}

}  // namespace

/*
 * Checks RegexObject, which compiles a pattern and runs it over a subject in one CreateAndExecute
 * call. The results are then read back by 1-based number through MatchCount, MatchText(match),
 * SubMatchText(match, group) and SubMatchCount. Most tests loop over a case table, build a fresh
 * object for each row and name the row with SCOPED_TRACE, so a failure reports which row broke. By
 * default a run is caseless, multi-line and global, and later optional arguments turn each of
 * these off. A failed compile empties every reader, Replace and GetPattern, in copies too, until
 * the next successful run.
 */
#include <gtest/gtest.h>

#include "support/regex_object.h"
#include "tests/gbk_literal.h"

namespace {

// One row of a match-count table; count is how many matches a global run must find, empty matches
// included.
struct CountCase {
  const char* name;
  std::string pattern;  // UTF-8 here, GBK when run
  std::string subject;
  int count;
};

// Empty matches count: x* over "ab" matches the empty text before a, before b and at the end,
// giving 3, and the empty pattern over two hanzi gives 3 as well, one per character boundary.
const CountCase kCountCases[] = {
    {"hanzi class over ascii", "[\\u4e00-\\u9fa5]", "abcXYZ", 0},
    {"hanzi class finds one", "[\\u4e00-\\u9fa5]", "ab中cd", 1},
    {"hanzi class over GBK text", "[\\u4e00-\\u9fa5]", "修改宠物等级", 6},
    {"full-width forms are not hanzi", "[\\u4e00-\\u9fa5]", "１２％", 0},
    {"empty subject", "a", "", 0},
    {"ignores case by default", "abc", "ABC abc AbC", 3},
    {"caret at every line start", "^x", "x1\nx2\r\nx3", 3},
    {"dollar at every line end", "\\d$", "a1\nb2\nc3", 3},
    {"dot does not cross LF", "a.b", "a\nb", 0},
    {"dot crosses a lone CR", "a.b", "a\rb", 1},
    {"empty matches step on", "x*", "ab", 3},
    {"empty matches never split a character", "", "中文", 3},
    {"caseless for non-ASCII letters", "\\u03b1", "Α", 1},
    {"\\w stays ASCII", "\\w", "中a_1", 3},
    {"\\d stays ASCII", "\\d", "１2", 1},
    {"alternation", "ab|cd", "abcdab", 3},
};

TEST(RegexObject, MatchCountsOverTheDefaultOptions) {
  for (const CountCase& c : kCountCases) {
    SCOPED_TRACE(c.name);
    // A new object per row keeps one row's results from carrying into the next.
    RegexObject re;
    EXPECT_TRUE(re.CreateAndExecute(G(c.pattern), G(c.subject)));
    EXPECT_EQ(re.MatchCount(), c.count);
  }
}

// Each lazy group stops at the first following "--", so after the second field the text "---85"
// leaves a dash behind and the third field reads "-85".
TEST(RegexObject, LazyFieldsOfATableLine) {
  RegexObject re;
  const Text line = G("修改宠物等级（永久）--1.0000000000---85--提示：修改成功后宠物就满级了。\r\n");
  // The pattern ends in \r, so only a line that still carries its CR can match.
  ASSERT_TRUE(re.CreateAndExecute("(.*?)--(.*?)--(.*?)--(.*?)\r", line));
  ASSERT_EQ(re.MatchCount(), 1);
  EXPECT_EQ(re.SubMatchText(1, 1), G("修改宠物等级（永久）"));
  EXPECT_EQ(re.SubMatchText(1, 2), "1.0000000000");
  EXPECT_EQ(re.SubMatchText(1, 3), "-85");
  EXPECT_EQ(re.SubMatchText(1, 4), G("提示：修改成功后宠物就满级了。"));
  EXPECT_EQ(re.SubMatchCount(), 4);
}

TEST(RegexObject, ItemLinesNeedTheirCarriageReturn) {
  const Text table = G("虬龙棍--[3]--qlg\r\n青云剑--[3]--qyj\r\n玄铁--[4]--wpxt\r\n天殇--[4]--xlts");
  RegexObject re;
  ASSERT_TRUE(re.CreateAndExecute("(.*?)--\\[3\\]--(.*?)\r", table));
  ASSERT_EQ(re.MatchCount(), 2);
  EXPECT_EQ(re.SubMatchText(2, 1), G("青云剑"));
  EXPECT_EQ(re.SubMatchText(2, 2), "qyj");
  ASSERT_TRUE(re.CreateAndExecute("(.*?)--\\[4\\]--(.*?)\r", table));
  // The fourth line ends the text with no CR, so the [4] pattern finds only the third line.
  EXPECT_EQ(re.MatchCount(), 1);  // the last line has no CR
  // A literal prefix from the middle of a name places the match inside the third line; group 1 is
  // the digits between the brackets.
  ASSERT_TRUE(re.CreateAndExecute(G("铁--\\[(\\d+)\\]--(.*?)\r"), table));
  EXPECT_EQ(re.SubMatchText(1, 1), "4");
  EXPECT_EQ(re.SubMatchText(1, 2), "wpxt");
}

// An index of 0, a group beyond the pattern, a match beyond MatchCount and a group that took no
// part all read as empty text.
TEST(RegexObject, NumbersBeyondWhatExistsGiveEmptyText) {
  RegexObject re;
  ASSERT_TRUE(re.CreateAndExecute("(a)|(b)", "b"));
  EXPECT_EQ(re.SubMatchText(1, 1), "");   // took no part
  EXPECT_EQ(re.SubMatchText(1, 2), "b");
  EXPECT_EQ(re.SubMatchText(1, 3), "");   // no such group
  EXPECT_EQ(re.SubMatchText(2, 1), "");   // no such match
  EXPECT_EQ(re.SubMatchText(0, 1), "");
  EXPECT_EQ(re.MatchText(1), "b");
  EXPECT_EQ(re.MatchText(2), "");
}

// Line ends in multi-line mode: LF and CR LF end a line, "." still takes a CR.
struct LineEndCase {
  const char* name;
  const char* pattern;
  const char* subject;
  int count;
  const char* first;  // text of match 1
};

// A match may sit on the empty last line after a final CR LF: "^(.*)$" over "ab\r\ncd\r\n" gives
// 3, and "^" over "a\r\n" gives 2.
const LineEndCase kLineEndCases[] = {
    {"dollar before CR LF", "\\d$", "a1\r\nb2\r\nc3", 3, "1"},
    {"dollar before a bare LF and at the end", "\\d$", "a1\nb2", 2, "1"},
    {"a bare CR ends no line", "\\d$", "a1\rb2", 1, "2"},
    {"dollar never between the CR and the LF", "\\r$", "a\r\n", 0, ""},
    {"a greedy line stops in front of its CR", "^(.*)$", "ab\r\ncd\r\n", 3, "ab"},
    {"dot still matches a CR", "a.b", "a\rb", 1, "a\rb"},
    {"dot before a line end takes no CR", "a.$", "a\r\nab\r\n", 1, "ab"},
    {"table pattern ending in CR", "(.*?)--(.*?)\r", "a--b\r\nc--d\r\ne--f", 2, "a--b\r"},
    {"caret behind CR LF", "^b", "a\r\nb", 1, "b"},
    {"caret not behind a bare CR", "^b", "a\rb", 0, ""},
    {"caret on the empty last line", "^", "a\r\n", 2, ""},
    {"empty matches at every line end", "$", "a\r\nb\r\n", 3, ""},
    {"escaped dollar is a dollar", "a\\$", "a$\r\n", 1, "a$"},
    {"dollar in a class is a dollar", "[x$]+", "x$\r\n", 1, "x$"},
    {"dollar in a quoted run is a dollar", "\\Q$\\E", "$", 1, "$"},
    {"dollar in a comment is nothing", "a(?#$)b", "ab", 1, "ab"},
    {"dollar behind a POSIX class", "[[:digit:]]$", "a1\r\n", 1, "1"},
    {"dollar behind an empty class", "(?:[]|x)$", "x\r\n", 1, "x"},
    {"dollar behind a class closed by its first ]", "[^]$", "ab\r\nc", 2, "b"},
};

TEST(RegexObject, LineEndsAreLfAndCrLf) {
  for (const LineEndCase& c : kLineEndCases) {
    SCOPED_TRACE(c.name);
    RegexObject re;
    ASSERT_TRUE(re.CreateAndExecute(c.pattern, c.subject));
    EXPECT_EQ(re.MatchCount(), c.count);
    EXPECT_EQ(re.MatchText(1), c.first);
    EXPECT_EQ(re.GetPattern(), c.pattern);  // as written, not as compiled
  }
  // Without multi-line a dollar is the end of the subject only.
  RegexObject re;
  // The first subject ends in LF after the 2, so a dollar that means the end of the subject finds
  // no match.
  ASSERT_TRUE(re.CreateAndExecute("\\d$", "a1\r\nb2\n", std::nullopt, /*multiline=*/false));
  EXPECT_EQ(re.MatchCount(), 0);
  ASSERT_TRUE(re.CreateAndExecute("\\d$", "a1\r\nb2", std::nullopt, /*multiline=*/false));
  EXPECT_EQ(re.MatchCount(), 1);
  EXPECT_EQ(re.MatchText(1), "2");
}

// An empty class matches nothing, so "[]]" is the empty class followed by a literal ] and can
// never match; "[^]" matches any character, CR and LF included, so "x\r\n" gives 3.
TEST(RegexObject, EmptyClasses) {
  const CountCase cases[] = {
      {"empty class matches nothing", "a[]", "a]a", 0},
      {"a ] behind it is an ordinary ]", "[]]", "]", 0},
      {"negated empty class matches any character", "[^]", "x\r\n", 3},
      {"LF included", "a[^]b", "a\nb", 1},
      {"a hanzi included", "[^]", "中", 1},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject re;
    EXPECT_TRUE(re.CreateAndExecute(G(c.pattern), G(c.subject)));
    EXPECT_EQ(re.MatchCount(), c.count);
  }
}

// Whatever the object held before, an invalid pattern leaves nothing to read.
TEST(RegexObject, InvalidPatternGivesEmptyTextEverywhere) {
  // Each of these patterns fails to compile. The object first gets a successful run, so the test
  // shows that the failure clears the earlier results instead of leaving them readable.
  for (const char* pattern : {"(", "[a", "a{2,1}", "\\", "(?<", "a**", "[z-a]"}) {
    SCOPED_TRACE(pattern);
    RegexObject re;
    ASSERT_TRUE(re.CreateAndExecute("(b)", "abc"));
    ASSERT_EQ(re.MatchCount(), 1);
    EXPECT_FALSE(re.CreateAndExecute(pattern, "abc"));
    // The copy is taken after the failure, so it must carry the cleared state as well.
    RegexObject copy = re.Copy();
    for (const RegexObject* object : {&re, &copy}) {
      EXPECT_EQ(object->MatchCount(), 0);
      EXPECT_EQ(object->SubMatchCount(), 0);
      EXPECT_EQ(object->MatchText(1), "");
      EXPECT_EQ(object->SubMatchText(1, 1), "");
      EXPECT_EQ(object->GetPattern(), "");
      EXPECT_EQ(object->Replace("x"), "");
      EXPECT_EQ(object->Replace(""), "");
    }
    // The object stays usable.
    EXPECT_TRUE(re.CreateAndExecute("b", "abc"));
    EXPECT_EQ(re.MatchCount(), 1);
    // Replace rewrites every match in the subject of the last run: "b" in "abc" replaced by "x"
    // gives "axc".
    EXPECT_EQ(re.Replace("x"), "axc");
  }
  RegexObject fresh;  // never run: nothing to replace in either
  EXPECT_EQ(fresh.Replace("x"), "");
  EXPECT_EQ(fresh.GetPattern(), "");
}

// Each call sets only the option it names; std::nullopt keeps a default. Case-sensitive finds only
// the lowercase abc, multi-line off lets ^ match only at the start, and global off stops after the
// first a.
TEST(RegexObject, OptionalFlags) {
  RegexObject re;
  re.CreateAndExecute("abc", "ABC abc", /*caseSensitive=*/true);
  EXPECT_EQ(re.MatchCount(), 1);
  re.CreateAndExecute("^x", "x\nx", std::nullopt, /*multiline=*/false);
  EXPECT_EQ(re.MatchCount(), 1);
  re.CreateAndExecute("a", "aaa", std::nullopt, std::nullopt, /*global=*/false);
  EXPECT_EQ(re.MatchCount(), 1);
  // With quoteEscape the marker in the pattern stands for a double quote, so the lazy group
  // between the two markers captures hi.
  re.CreateAndExecute(G("#引号(.*?)#引号"), "say \"hi\"", std::nullopt, std::nullopt, std::nullopt,
                      /*quoteEscape=*/true);
  EXPECT_EQ(re.SubMatchText(1, 1), "hi");
  re.CreateAndExecute(G("#引号"), G("#引号"));  // without the flag the marker is literal
  EXPECT_EQ(re.MatchCount(), 1);
}

// In a replacement, $n is group n, $& is the match, $` and $' are the text before and after it,
// and $$ is a dollar. $9 with no group 9 and a trailing $ both stay literal, and a group that took
// no part inserts nothing.
TEST(RegexObject, ReplaceSubstitutions) {
  struct Case {
    const char* pattern;
    const char* subject;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"(\\w+)-(\\w+)", "ab-cd x", "$2-$1", "cd-ab x"},
      {"b", "abc", "[$&]", "a[b]c"},
      {"b", "abc", "[$`|$']", "a[a|c]c"},
      {"b", "abc", "$$", "a$c"},
      {"b", "abc", "$9$", "a$9$c"},
      {"(a)|(b)", "b", "<$1>", "<>"},
      {"o", "foo", "0", "f00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    RegexObject re;
    re.CreateAndExecute(c.pattern, c.subject);
    EXPECT_EQ(re.Replace(c.replacement), c.expected);
  }
  RegexObject re;
  re.CreateAndExecute(G("宠物"), G("修改宠物等级"));
  EXPECT_EQ(re.Replace(G("人物")), G("修改人物等级"));
}

// The copy keeps its matches and its pattern after the original is released, so Release on one
// object does not clear what a copy reads.
TEST(RegexObject, CopySharesMatchesAndOutlivesRelease) {
  RegexObject re;
  re.CreateAndExecute(G("(等)级"), G("等级 等级"));
  RegexObject copy = re.Copy();
  re.Release();
  EXPECT_EQ(re.MatchCount(), 0);
  EXPECT_EQ(copy.MatchCount(), 2);
  EXPECT_EQ(copy.SubMatchText(2, 1), G("等"));
  EXPECT_EQ(copy.GetPattern(), G("(等)级"));
}

TEST(RegexObject, MetaCharsetPattern) {
  RegexObject re;
  // META in upper case still matches because case is ignored by default. [^\w]? may take one
  // non-word character before the name, and [-\w]+ stops at the closing quote, which gives UTF-8.
  re.CreateAndExecute("<meta.+?charset=[^\\w]?([-\\w]+)",
                      "<html><META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">");
  EXPECT_EQ(re.SubMatchText(1, 1), "UTF-8");
}

}  // namespace

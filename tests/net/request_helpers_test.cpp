/*
 * Tests the request helpers on GBK text: header names normalised and looked up, first letters
 * capitalised, submitted cookies merged with those a server returns, and repeated list items
 * removed. Each helper's edge cases are checked here: empty input, case, repeats and items that
 * are dropped.
 */
#include <gtest/gtest.h>

#include "net/request_helpers.h"
#include "tests/gbk_literal.h"

namespace {

TEST(HeaderBlocks, NormaliseNames) {
  // A line without a colon is dropped from the block, and the kept lines are still joined by CRLF.
  EXPECT_EQ(NormaliseHeaderNames("x-requested-with: a\r\nno colon here\r\nhost: b"),
            "X-Requested-With: a\r\nHost: b");
  // Only the first letter of each hyphen-separated part is raised; the other letters keep their
  // case.
  EXPECT_EQ(NormaliseHeaderNames("accept-LANGUAGE: zh-CN"), "Accept-LANGUAGE: zh-CN");
  EXPECT_EQ(NormaliseHeaderNames("user-agent:x"), "User-Agent:x");
  EXPECT_EQ(NormaliseHeaderNames(""), "");
}

TEST(HeaderBlocks, ValueByExactName) {
  EXPECT_EQ(HeaderValue("Host: h\r\nConnection: keep-alive", "Connection"), "keep-alive");
  // Names are compared case-sensitively, so a lower-case name finds nothing and gives an empty
  // value.
  EXPECT_EQ(HeaderValue("connection: close", "Connection"), "");
  // When a name repeats, the value of its first line is returned.
  EXPECT_EQ(HeaderValue("Set-Cookie: a=1\r\nSet-Cookie: b=2", "Set-Cookie"), "a=1");
  EXPECT_EQ(HeaderValue("X: a: X: b", "X"), "b");  // the last name-colon-space of the line
}

TEST(HeaderBlocks, CapitaliseFirst) {
  EXPECT_EQ(CapitaliseFirst("abc"), "Abc");
  EXPECT_EQ(CapitaliseFirst("Abc"), "Abc");
  EXPECT_EQ(CapitaliseFirst("1bc"), "1bc");
  EXPECT_EQ(CapitaliseFirst(""), "");
  // A GBK lead byte is not a letter, so the text comes back unchanged.
  EXPECT_EQ(CapitaliseFirst(G("中a")), G("中a"));
}

TEST(Cookies, Merge) {
  struct Case {
    const char* name;
    std::string submitted, returned, expected;
  } cases[] = {
      {"returned wins, deleted goes", "a=1; b=2", "b=3; c=deleted", "b=3; a=1"},
      {"empty submitted", "", "x=1", "x=1"},
      {"duplicates collapse", "", "a=1; a=1", "a=1"},
      {"trailing semicolons", " a=1; ", "b=2;", "b=2; a=1"},
      {"full-width spaces trimmed", "　a=1　", "", "a=1"},
      {"everything deleted", "a=deleted", "", ""},
      {"both empty", "", "", ""},
  };
  // Returned cookies come first, then the submitted ones that were not returned. Values of
  // "deleted" drop out, and items are trimmed of ASCII and full-width spaces. For example, "a=1;
  // b=2" with "b=3; c=deleted" gives "b=3; a=1".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Text submitted = G(c.submitted);
    EXPECT_EQ(MergeCookies(submitted, G(c.returned)), G(c.expected));
    EXPECT_EQ(submitted, G(c.expected));  // the result is stored into the first argument
  }
}

TEST(Cookies, NameAndDuplicates) {
  // The name is the part before '=' with its spaces trimmed, or the whole trimmed item when there
  // is no '='.
  EXPECT_EQ(CookieName("  sid  =  42 "), "sid");
  EXPECT_EQ(CookieName("flag"), "flag");
  EXPECT_EQ(RemoveDuplicateItems("a; b; a; c; b", "; "), "a; b; c");
  // Items are compared case-sensitively, so "A" and "a" both stay.
  EXPECT_EQ(RemoveDuplicateItems("A,a", ","), "A,a");
  EXPECT_EQ(RemoveDuplicateItems("", ","), "");
}

}  // namespace

// A response body as text: the charset a page declares, decoded into GBK. The same cases
// run natively (iconv) and under Wine (MultiByteToWideChar).
#include <gtest/gtest.h>

#include <vector>

#include "net/response_text.h"
#include "tests/gbk_literal.h"

namespace {

// Charset names map to Windows code pages in any letter case. An unknown, empty or cut-off name
// such as "utf-" maps to 0, and a declaration with code page 0 is treated as no declaration.
TEST(CharsetCodePage, KnownNamesInAnyCase) {
  const std::vector<std::pair<Text, unsigned>> cases = {
      {"utf-8", 65001},      {"UTF-8", 65001},        {"utf8", 65001},         {"big5", 950},
      {"Shift_JIS", 932},    {"euc-jp", 20932},       {"euc-kr", 949},         {"ks_c_5601-1987", 949},
      {"iso-8859-1", 28591}, {"ISO-8859-2", 28592},   {"iso-8859-15", 28605},  {"windows-1251", 1251},
      {"windows-1252", 1252}, {"gb18030", 54936},     {"gbk", 936},            {"GB2312", 936},
      {"koi8-r", 20866},     {"us-ascii", 20127},     {"x-unknown", 0},        {"", 0},
      {"utf-", 0},           {"iso-8859-", 0},
  };
  for (const auto& [charset, codePage] : cases) EXPECT_EQ(CharsetCodePage(charset), codePage) << charset;
}

// The padding spaces come before the meta tag, so they push the declaration further into the page;
// the tests use this to place it around byte 1024.
Text Page(const Text& declared, const Text& content, size_t padding = 0) {
  return "<html><head>" + Text(padding, ' ') + "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
         declared + "\"></head><body>" + content + "</body></html>";
}

TEST(DecodeResponseText, DecodesTheDeclaredCharset) {
  struct Case {
    const char* charset;
    std::string encoded;  // the content's bytes in that charset
    std::string utf8;     // the same content, for the expected GBK
  } cases[] = {
      {"utf-8", "\xE4\xB8\xAD\xE6\x96\x87\xE9\xA1\xB5\xE9\x9D\xA2", "中文页面"},
      {"UTF-8", "\xE4\xB8\xAD", "中"},
      {"big5", "\xA4\xA4\xA4\xE5", "中文"},
      {"shift_jis", "\x93\xFA\x96\x7B", "日本"},
      {"euc-kr", "\xF1\xE9\xCF\xD0", "中國"},
      {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {"koi8-r", "\xED\xC9\xD2", "Мир"},
      {"iso-8859-1", "caf\xE9", "café"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    RegexObject regex;
    // The whole page is converted, markup included, not just the body.
    EXPECT_EQ(DecodeResponseText(Page(c.charset, c.encoded), regex), G(Page(c.charset, c.utf8)));
  }
}

TEST(DecodeResponseText, ReturnsTheTextAsReceived) {
  const Text utf8Content = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文 in UTF-8: not GBK
  const Text gbkContent = G("中文") + "\x81\x20";         // with a byte pair GBK does not define
  struct Case {
    const char* name;
    Text body;
  } cases[] = {
      {"gbk", Page("gbk", gbkContent)},
      {"gb2312", Page("gb2312", gbkContent)},
      {"GBK in capitals", Page("GBK", gbkContent)},
      {"an unknown charset", Page("x-martian", utf8Content)},
      {"no meta tag", "<html><body>" + utf8Content + "</body></html>"},
      {"the declaration behind the first 1024 bytes", Page("utf-8", utf8Content, 1024)},
      {"a charset outside a meta tag", "<p>charset=utf-8</p>" + utf8Content},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegexObject regex;
    // For these cases the body comes back byte for byte, even the GBK content with an undefined
    // pair: GBK-family declarations get no conversion at all.
    EXPECT_EQ(DecodeResponseText(c.body, regex), c.body);
  }
  // A declaration that ends at byte 1024 counts; one byte later only "utf-" of it is seen.
  const size_t declarationEnd = Page("utf-8", utf8Content).find("utf-8") + 5;
  // If the unpadded declaration ends at 100, a padding of 924 puts its final "8" at byte 1023, the
  // last byte that is searched.
  const size_t padding = 1024 - declarationEnd;
  RegexObject regex;
  EXPECT_EQ(DecodeResponseText(Page("utf-8", utf8Content, padding), regex), G(Page("utf-8", "中文", padding)));
  // With one more space, the first 1024 bytes hold only "utf-", which has no code page, so the
  // page stays undecoded.
  EXPECT_EQ(DecodeResponseText(Page("utf-8", utf8Content, padding + 1), regex), Page("utf-8", utf8Content, padding + 1));
}

TEST(DecodeResponseText, MetaTagForms) {
  const Text content = "\xE4\xB8\xAD";  // 中 in UTF-8
  const std::vector<std::pair<Text, Text>> pages = {
      {"<meta charset=\"utf-8\">", "HTML5 form"},
      {"<meta charset=utf-8>", "unquoted"},
      {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=UTF-8\">", "capitals"},
      {"<meta content='text/html; charset=utf-8' http-equiv='Content-Type'>", "single quotes"},
  };
  // The declaration can be found in a bare fragment with no html or head element around it.
  for (const auto& [head, name] : pages) {
    RegexObject regex;
    EXPECT_EQ(DecodeResponseText(head + content, regex), head + G("中")) << name;
  }
}

TEST(DecodeResponseText, EndsAtTheFirstNul) {
  RegexObject regex;
  const std::string body("AB\0CD", 5);
  // Only the bytes before the first NUL are kept, whether or not the page declares a charset.
  EXPECT_EQ(DecodeResponseText(body, regex), "AB");
  const std::string page = Page("utf-8", std::string("\xE4\xB8\xAD\0\xE6\x96\x87", 7));
  // The page is cut at its NUL first and the remaining UTF-8 is then decoded; nothing after the
  // NUL survives.
  EXPECT_EQ(DecodeResponseText(page, regex), G(page.substr(0, page.find('\0'))));
  EXPECT_EQ(DecodeResponseText("", regex), "");
  // An empty body and a lone NUL both give empty text.
  EXPECT_EQ(DecodeResponseText(std::string(1, '\0'), regex), "");
}

// Bytes that the declared charset does not define do not stop the page.
TEST(DecodeResponseText, InvalidBytesBecomeReplacements) {
  RegexObject regex;
  const Text decoded = DecodeResponseText(Page("utf-8", "a\xFF" "b\xE4\xB8\xAD"), regex);
  // The stray 0xFF becomes a single '?', and decoding goes on through the following bytes.
  EXPECT_EQ(decoded, Page("utf-8", "a?b" + G("中")));
}

}  // namespace

/*
 * Checks that ReadBulletin pulls each field out of GBK bulletin text by its start and end markers,
 * whatever their order or surroundings. It also checks three helpers: ParseDecimal accepts only
 * plain ASCII digits; FindAtCharacter matches only where a GBK character begins; IsSha256Hex
 * accepts exactly 64 hex digits. The expected values are written in UTF-8 and turned into GBK
 * before comparing, so each case reads as the server's text.
 */
#include <gtest/gtest.h>

#include "tests/gbk_literal.h"
#include "update/bulletin.h"

namespace {

// Both are 64 hex digits, one lower-case and one upper-case, so the digest fields and IsSha256Hex
// are shown to accept either case.
const char* const kDigestA = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const char* const kDigestB = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";

TEST(Bulletin, FieldsByTheirMarkers) {
  struct Expected {
    std::string mainVersion, clientVersion, forceFlag, changeLog, clientDigest, updaterDigest;
  };
  struct Case {
    const char* name;
    std::string utf8;  // the bulletin as the server sends it
    Expected expected;  // UTF-8 too, turned into GBK below
  } cases[] = {
      {"the four lines and the two digests",
       "主程序最新【1.1.3.0】版本\r\n内嵌最新【3.2.7.0】版本\r\n强制【假】更新\r\n更新【修复若干问题】日志\r\n"
       "内嵌校验【" + std::string(kDigestA) + "】SHA256\r\n更新程序校验【" + kDigestB + "】SHA256\r\n",
       {"1.1.3.0", "3.2.7.0", "假", "修复若干问题", kDigestA, kDigestB}},
      {"a byte order mark in front", "\xEF\xBB\xBF主程序最新【1.1.3.1】版本内嵌最新【1.0】版本",
       {"1.1.3.1", "1.0", "", "", "", ""}},
      {"order does not matter", "更新【日志在前】日志\n强制【真】更新\n内嵌最新【2】版本\n主程序最新【1】版本",
       {"1", "2", "真", "日志在前", "", ""}},
      {"a log over several lines", "更新【第一行\r\n第二行\r\n\r\n第四行】日志",
       {"", "", "", "第一行\r\n第二行\r\n\r\n第四行", "", ""}},
      {"missing markers give empty fields", "nothing marked here", {"", "", "", "", "", ""}},
      {"a start marker without its end", "主程序最新【1.1.3.0 版本 强制【假】更新", {"", "", "假", "", "", ""}},
      {"an empty value", "主程序最新【】版本强制【】更新", {"", "", "", "", "", ""}},
      {"the first occurrence wins", "内嵌最新【1】版本内嵌最新【2】版本", {"", "1", "", "", "", ""}},
      // 强制【 lies inside "不强制【" as well: the first start marker in the text counts.
      {"markers are found inside other text", "不强制【假】更新", {"", "", "假", "", "", ""}},
      // The end marker is the next one after the start marker, even far away.
      {"the next end marker after the start", "主程序最新【1.0 内嵌最新【2.0】版本",
       {"1.0 内嵌最新【2.0", "2.0", "", "", "", ""}},
      // The 更新【 of 更新程序校验 does not exist; 强制【假】更新【 contains 更新【 though.
      {"the log starts at the first 更新【", "强制【假】更新【日志】日志", {"", "", "假", "日志", "", ""}},
      {"the digest end marker is case-sensitive", "内嵌校验【abc】sha256", {"", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ReadBulletin works on GBK bytes, so the UTF-8 bulletin is converted first, leading byte
    // order mark included.
    const UpdateBulletin b = ReadBulletin(Utf8ToGbk(c.utf8));
    EXPECT_EQ(b.mainVersion, G(c.expected.mainVersion));
    EXPECT_EQ(b.clientVersion, G(c.expected.clientVersion));
    EXPECT_EQ(b.forceFlag, G(c.expected.forceFlag));
    EXPECT_EQ(b.changeLog, G(c.expected.changeLog));
    EXPECT_EQ(b.clientDigest, G(c.expected.clientDigest));
    EXPECT_EQ(b.updaterDigest, G(c.expected.updaterDigest));
  }
}

TEST(Bulletin, ReleaseNumberAndPackageSizes) {
  const UpdateBulletin b = ReadBulletin(Utf8ToGbk(
      "主程序最新【1.1.3.0】版本\r\n发布序号【42】\r\n内嵌大小【123456】字节\r\n更新程序大小【7890】字节\r\n"));
  EXPECT_EQ(b.releaseNumber, "42");
  EXPECT_EQ(b.clientSize, "123456");
  EXPECT_EQ(b.updaterSize, "7890");
  // Each marker here is broken: 发布序号【 is absent, 内嵌大小【5】 lacks its 字节 end, and 更新程序大小5】 lacks its
  // 【. So all three fields stay empty.
  const UpdateBulletin none = ReadBulletin(Utf8ToGbk("主程序最新【1】版本 内嵌大小【5】 更新程序大小5】"));
  EXPECT_EQ(none.releaseNumber, "");
  EXPECT_EQ(none.clientSize, "");
  EXPECT_EQ(none.updaterSize, "");

  struct Case {
    const char* text;
    bool valid;
    uint64_t value;
  } cases[] = {
      {"0", true, 0},
      {"7", true, 7},
      {"000000000000000001", true, 1},
      {"999999999999999999", true, 999999999999999999ull},  // 18 digits
      {"1000000000000000000", false, 0},                    // 19
      {"", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"+1", false, 0},
      {"-1", false, 0},
      {"1.0", false, 0},
      {"0x10", false, 0},
      {"\xA3\xB1", false, 0},  // a full-width digit one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The 12345 sentinel shows that a rejected text leaves the output untouched, while an accepted
    // one overwrites it.
    uint64_t value = 12345;
    EXPECT_EQ(ParseDecimal(c.text, value), c.valid);
    EXPECT_EQ(value, c.valid ? c.value : 12345u);
  }
}

// Markers are found where characters begin: the bytes of 】 (A1 BF) also stand across 啊开
// (B0 A1 BF AA), which is no end marker.
TEST(Bulletin, MarkersOnlyAtCharacterBoundaries) {
  const Text right = G("】");
  const Text straddle = G("啊开");
  // Without this straddle, the cases below would prove nothing about character boundaries.
  ASSERT_EQ(straddle.find(right), 1u) << "the bytes of 】 should lie across 啊开";
  struct Case {
    const char* name;
    Text text, needle;
    // from is the byte index where the search starts; expected is the byte index of the match, or
    // npos.
    size_t from, expected;
  } cases[] = {
      {"across two characters", straddle, right, 0, Text::npos},
      {"after them", straddle + right, right, 0, 4},
      {"an ASCII needle inside a trail byte", G("丂"), "@", 0, Text::npos},  // 81 40
      {"an ASCII needle after a character", G("丂") + "@", "@", 0, 2},
      {"from a later byte", "a]a]", "]", 2, 3},
      {"a lead byte at the end", "ab\x81", "\x81", 0, 2},
      {"an empty needle", "abc", "", 0, Text::npos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindAtCharacter(c.text, c.needle, c.from), c.expected);
  }
  // The straddling A1 BF inside 啊开 is not taken as the end marker, so each value runs on to the
  // real 】 and keeps 啊开.
  const UpdateBulletin b = ReadBulletin(Utf8ToGbk("发布序号【7啊开】内嵌最新【2啊开】版本"));
  EXPECT_EQ(b.releaseNumber, G("7啊开"));
  EXPECT_EQ(b.clientVersion, G("2啊开"));
}

TEST(Bulletin, DigestText) {
  EXPECT_TRUE(IsSha256Hex(kDigestA));
  EXPECT_TRUE(IsSha256Hex(kDigestB));
  EXPECT_FALSE(IsSha256Hex(""));
  EXPECT_FALSE(IsSha256Hex(std::string(kDigestA).substr(1)));        // 63 digits
  EXPECT_FALSE(IsSha256Hex(std::string(kDigestA) + "0"));            // 65 digits
  EXPECT_FALSE(IsSha256Hex(" " + std::string(kDigestA).substr(1)));  // a space
  EXPECT_FALSE(IsSha256Hex(std::string(kDigestA).substr(1) + "g"));  // not hex
}

}  // namespace

#include <gtest/gtest.h>

#include "tests/gbk_literal.h"
#include "update/bulletin.h"

namespace {

const char* const kDigestA = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const char* const kDigestB = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";

TEST(Bulletin, FieldsByTheirMarkers) {
  struct Case {
    const char* name;
    std::string utf8;  // the bulletin as the server sends it
    UpdateBulletin expected;  // UTF-8 too, turned into GBK below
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
    const UpdateBulletin b = ReadBulletin(Utf8ToGbk(c.utf8));
    EXPECT_EQ(b.mainVersion, G(c.expected.mainVersion));
    EXPECT_EQ(b.clientVersion, G(c.expected.clientVersion));
    EXPECT_EQ(b.forceFlag, G(c.expected.forceFlag));
    EXPECT_EQ(b.changeLog, G(c.expected.changeLog));
    EXPECT_EQ(b.clientDigest, G(c.expected.clientDigest));
    EXPECT_EQ(b.updaterDigest, G(c.expected.updaterDigest));
  }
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

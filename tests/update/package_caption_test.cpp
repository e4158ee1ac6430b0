#include <gtest/gtest.h>

#include "tests/gbk_literal.h"
#include "update/package_caption.h"

namespace {

TEST(ProgressCaption, PercentRoundedHalfUp) {
  struct Case {
    int64_t received;
    int32_t size;
    const char* expected;
  } cases[] = {
      {375000, 1000000, "初始化：37.5％"},
      {1000000, 1000000, "初始化：100％"},
      {0, 1000000, "初始化：0％"},
      {1, 800, "初始化：0.13％"},         // 0.125 rounds up
      {1, 1600, "初始化：0.06％"},        // 0.0625
      {1, 3, "初始化：33.33％"},          // 33.333…
      {2, 3, "初始化：66.67％"},          // 66.666…
      {999999, 1000000, "初始化：100％"},  // 99.9999 rounds to 100
      {999949, 1000000, "初始化：99.99％"},
      {999950, 1000000, "初始化：100％"},  // exactly 99.995
      {5, 1000, "初始化：0.5％"},
      {1, 2147483647, "初始化：0％"},
      {2147483646, 2147483647, "初始化：100％"},
      {1073741824, 2147483647, "初始化：50％"},
      // More than announced is shown as 100, never above.
      {2000000, 1000000, "初始化：100％"},
      {-5, 1000, "初始化：0％"},
      // No size announced: the kilobytes so far.
      {1572864, 0, "初始化：1536KB"},
      {1023, 0, "初始化：0KB"},
      {4096, -1, "初始化：4KB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.received) + " of " + std::to_string(c.size));
    EXPECT_EQ(ProgressCaption(G("初始化："), c.received, c.size), G(c.expected));
  }
  EXPECT_EQ(ProgressCaption(G("更新准备："), 0, 10), G("更新准备：0％"));
  // The full-width sign is the two GBK bytes A3 A5.
  EXPECT_EQ(ProgressCaption("", 1, 1), "100\xA3\xA5");
}

TEST(FileStem, AsTheShellSeesTheName) {
  struct Case {
    std::string path, expected;
  } cases[] = {
      {"C:\\Users\\u\\Documents\\Varneth3Quelmar\\dv3nq.zip", "dv3nq"},
      {"C:\\Users\\u\\Documents\\Varneth3Quelmar\\gxcx.zip", "gxcx"},
      {"dv3nq.zip", "dv3nq"},
      {"a.b.zip", "a.b"},
      {"C:\\x\\.zip", ""},          // a name that is all extension
      {"C:\\x\\noextension", "noextension"},
      {"C:\\x\\name.", "name"},      // the lone dot is the extension
      {"C:\\dir.d\\file", "file"},   // a dot in a folder name is not the file's
      {"C:/x/y/pkg.zip", "pkg"},     // forward slashes separate too
      {"C:pkg.zip", "pkg"},          // so does the drive colon
      {"C:\\x\\a.b c", "a.b c"},     // a space after the last dot: no extension
      {"C:\\x\\a b.zip", "a b"},
      {"C:\\x\\folder\\", ""},       // a path ending in a separator
      {"C:\\x\\folder\\\\", ""},
      {"", ""},
      {"\\", ""},
      {"C:\\x\\更新包.zip", "更新包"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileStem(G(c.path)), G(c.expected));
  }
}

// A GBK character whose trail byte is 0x5C ('\') is one character, not a separator.
TEST(FileStem, TrailBytesAreNoSeparators) {
  const Text withBackslashTrail = "C:\\x\\a\x81\x5C.zip";     // "a" + one character + ".zip"
  EXPECT_EQ(FileStem(withBackslashTrail), "a\x81\x5C");
  const Text endingInTrail = "C:\\x\\\x81\x5C";                 // the name is one character
  EXPECT_EQ(FileStem(endingInTrail), "\x81\x5C");
  const Text folderWithTrail = "C:\\\x81\x5C\\pkg.zip";
  EXPECT_EQ(FileStem(folderWithTrail), "pkg");
}

}  // namespace

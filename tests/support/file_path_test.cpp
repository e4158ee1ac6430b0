#include "support/file_path.h"

#include <gtest/gtest.h>

#include "tests/gbk_literal.h"

namespace {

// A path is what the system named, unit for unit; GBK is only a view of it for messages.
TEST(FilePath, KeepsWhatGbkCannotHoldAndSaysSo) {
  struct Case {
    const char* utf8;
    bool fitsGbk;
  };
  const Case cases[] = {
      {"C:\\Users\\a\\Documents", true},
      {"C:\\用户\\文档", true},
      {"C:\\Users\\\xF0\x9F\x98\x80\\Documents", false},  // an emoji
      {"C:\\Users\\\xED\x95\x9C", false},                   // a Hangul syllable
      {"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    const FilePath path = FilePath::FromUtf16(Utf8ToUtf16(c.utf8));
    EXPECT_EQ(path.Utf16(), Utf8ToUtf16(c.utf8));
    EXPECT_EQ(path.FitsGbk(), c.fitsGbk);
    // What a message shows: the path itself, or '?' where GBK has no character.
    if (c.fitsGbk) {
      EXPECT_EQ(GbkToUtf8(path.Gbk()), c.utf8);
    } else {
      EXPECT_NE(path.Gbk().find('?'), Text::npos);
      EXPECT_EQ(path.Gbk().substr(0, 9), "C:\\Users\\");
    }
    EXPECT_EQ(path.empty(), *c.utf8 == '\0');
  }
}

TEST(FilePath, JoinsWithTheProgramsOwnGbkNames) {
  const FilePath folder = FilePath::FromUtf16(Utf8ToUtf16("D:\\\xF0\x9F\x98\x80"));
  const FilePath file = folder + "\\" + G("收藏的功能.edb");
  EXPECT_EQ(file.Utf16(), Utf8ToUtf16("D:\\\xF0\x9F\x98\x80\\收藏的功能.edb"));
  EXPECT_EQ(FilePath(G("收藏的功能.edb")).Utf16(), Utf8ToUtf16("收藏的功能.edb"));
  EXPECT_TRUE(file == folder + FilePath("\\") + G("收藏的功能.edb"));
  EXPECT_TRUE(file != folder);
}

}  // namespace

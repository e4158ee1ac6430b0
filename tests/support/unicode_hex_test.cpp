#include "support/unicode_hex.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

Text G(const char* utf8) { return Utf8ToGbk(utf8); }

TEST(UnicodeHex, EncodesUtf16LeBytesAsSpacedUpperCasePairs) {
  struct Case { const char* text; const char* hex; } cases[] = {
      {"中", "2D 4E"}, {"A", "41 00"}, {"中A", "2D 4E 41 00"}, {"", ""},
      {"虬龙棍", "6C 86 99 9F CD 68"}, {"\xEF\xBC\xA1", "21 FF"},  // full-width Ａ
  };
  for (const Case& c : cases) EXPECT_EQ(UnicodeHexEncode(G(c.text)), c.hex) << c.text;
}

TEST(UnicodeHex, DecodesPairsWithAnySingleSeparator) {
  struct Case { const char* hex; const char* text; } cases[] = {
      {"2D 4E", "中"},         {"2d 4e", "中"},      {"2D-4E-41-00", "中A"},
      {" 2D 4E ", "中"},       {"2D 4E 41", "中"},   {"", ""},
      {"   ", ""},             {"41 00 00 00 42 00", "A"},  // ends at the first U+0000
      {"6C 86 99 9F CD 68", "虬龙棍"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnicodeHexDecode(c.hex), G(c.text)) << c.hex;
}

TEST(UnicodeHex, PairsWithoutSeparatorsLoseTheThirdDigit) {
  // "2D4E" loses its "4", reads "2D" and "E": the single unit U+0E2D, not 中.
  EXPECT_EQ(UnicodeHexDecode("2D4E"), WideToText(std::string("\x2D\x0E", 2)));
  EXPECT_NE(UnicodeHexDecode("2D4E"), G("中"));
}

TEST(UnicodeHex, RoundTripsMixedText) {
  const Text text = G("BOSS爆率 ｑｌｇ【龙】～★");
  EXPECT_EQ(UnicodeHexDecode(UnicodeHexEncode(text)), text);
}

TEST(UnicodeHex, ByteHelpers) {
  EXPECT_EQ(BytesToHex(std::string("\x00\x0F\xAB\xFF", 4)), "000FABFF");
  EXPECT_EQ(BytesToHex(""), "");
  // Within a pair only hex digits count; none gives 0; an odd end reads one character.
  EXPECT_EQ(HexPairsToBytes("2DzzG1fFA"), std::string("\x2D\x00\x01\xFF\x0A", 5));
  EXPECT_EQ(HexPairsToBytes(""), "");
}

TEST(UnicodeHex, MessageHookRunsPerByteOnlyOnItsOwnThread) {
  int calls = 0;
  SetHexConversionMessageHook([&calls] { ++calls; });
  UnicodeHexEncode(G("中A"));  // four bytes
  EXPECT_EQ(calls, 4);
  UnicodeHexDecode("2D 4E");   // two bytes
  EXPECT_EQ(calls, 6);
  std::thread([] { UnicodeHexEncode(G("中A")); }).join();
  EXPECT_EQ(calls, 6);
  SetHexConversionMessageHook({});
  UnicodeHexEncode(G("中A"));
  EXPECT_EQ(calls, 6);
}

}  // namespace

/*
 * Tests how typed text becomes bytes and numbers: hex text read piece by piece, decimal text read
 * in the manner of atof and atoi after full-width forms are converted, each value kind encoded as
 * little-endian bytes, exact type names, integer well-formedness, and addresses shown as signed
 * 32-bit numbers. Texts are GBK, and G converts UTF-8 literals so the tests can write Chinese. Hex
 * prints bytes as uppercase pairs for comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/address_list.h"
#include "engine/message_pump.h"
#include "engine/number_text.h"
#include "engine/value_encoding.h"

namespace {

Text G(const char* utf8) { return Utf8ToGbk(utf8); }

// Produces uppercase two-digit hex bytes separated by single spaces, with no space before the
// first; an empty input gives an empty result.
std::string Hex(const std::string& bytes) {
  std::string out;
  char digits[4];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, out.empty() ? "%02X" : " %02X", c);
    out += digits;
  }
  return out;
}

TEST(HexTextToBytes, SplitsAtSingleSpacesAndReadsTwoDigitsAPiece) {
  struct Case {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"00 00 F0 3F", "00 00 F0 3F"},
      {"00 00 F0 3F ", "00 00 F0 3F"},   // a final empty piece is dropped
      {"00  F0", "00 00 F0"},            // two spaces: an empty piece is 00
      {"3F80", "3F"},                     // characters after the second are ignored
      {"f", "0F"},                        // one character is the low digit
      {"??", "DE"},                       // -2 each: 16 * -2 - 2
      {"3f a0 Ff", "3F A0 FF"},
      {"", ""},
      {" ", "00"},
      {" 3F", "00 3F"},
      {"G1", "E1"},                       // 16 * -2 + 1
      {"1G", "0E"},                       // 16 * 1 - 2
      {"1 2  ", "01 02 00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(HexTextToBytes(c.text)), c.bytes) << '"' << c.text << '"';
  }
}

TEST(HexTextToBytes, AChineseCharacterIsOneCharacter) {
  // The two GBK bytes of one Chinese character count as one character with digit -2: alone it is
  // the low digit, giving 0xFE (254), and "1中" gives 16 - 2 = 14 = 0x0E.
  EXPECT_EQ(Hex(HexTextToBytes(G("中"))), "FE");       // low digit only: -2
  EXPECT_EQ(Hex(HexTextToBytes(G("中中"))), "DE");
  EXPECT_EQ(Hex(HexTextToBytes(G("1中 2"))), "0E 02");
}

TEST(HexTextToBytes, ProcessesPendingMessagesAfterEveryPiece) {
  int calls = 0;
  SetMessagePumpHook([&] { ++calls; });
  HexTextToBytes("00 00 F0 3F ");
  SetMessagePumpHook({});
  // The hook runs once per piece; the final empty piece is dropped, so four pieces give four
  // calls, and the hook is cleared before the check so later tests are unaffected.
  EXPECT_EQ(calls, 4);
}

TEST(NumberText, DoubleReadingLikeAtofAfterFullWidthForms) {
  struct Case {
    Text text;
    double value;
  } cases[] = {
      {"1", 1.0},
      {G("１．５"), 1.5},
      {G("－２"), -2.0},
      {G("　3"), 3.0},           // ideographic space is a blank
      {"  2.5abc", 2.5},
      {"\t7", 7.0},
      {"+3", 3.0},
      {"-0.1", -0.1},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"1e", 1.0},               // an exponent needs a digit
      {"2E-2x", 0.02},
      {"0.1000000", 0.1},
      {"0x10", 0.0},             // decimal only
      {"abc", 0.0},
      {"", 0.0},
      {"-", 0.0},
      {G("中1"), 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadDecimalDouble(c.text), c.value) << GbkToUtf8(c.text);
  }
  // Overflow gives infinity and underflow gives 0, as the standard conversion does.
  EXPECT_TRUE(std::isinf(ReadDecimalDouble("1e400")));
  EXPECT_EQ(ReadDecimalDouble("1e-400"), 0.0);
}

// Values outside the int32 range stop at its limits instead of wrapping, and reading ends at the
// first character that is not a digit, so "3.9" gives 3.
TEST(NumberText, IntegerReadingLikeAtoiSaturating) {
  struct Case {
    Text text;
    int32_t value;
  } cases[] = {
      {"123", 123},
      {"-5", -5},
      {" +7", 7},
      {"12abc", 12},
      {"3.9", 3},
      {G("１２３"), 123},
      {"abc", 0},
      {"", 0},
      {"2147483647", 2147483647},
      {"2147483648", std::numeric_limits<int32_t>::max()},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"-2147483649", std::numeric_limits<int32_t>::min()},
      {"99999999999999999999999", std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadDecimalInt(c.text), c.value) << GbkToUtf8(c.text);
  }
  EXPECT_EQ(ReadDecimalInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(ReadDecimalInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(ReadDecimalInt64("99999999999999999999"), std::numeric_limits<int64_t>::max());
  // 4294967296 is 2^32, beyond int32, and is read exactly by the 64-bit reader.
  EXPECT_EQ(ReadDecimalInt64("4294967296"), 4294967296LL);
}

// Numbers are stored little-endian: 305419896 is 0x12345678, giving 78 56 34 12, and 65537 is
// 0x10001, whose low 16 bits 0x0001 give 01 00; text keeps its GBK bytes unchanged.
TEST(ValueEncoding, EveryKindGivesItsBytes) {
  struct Case {
    ValueKind kind;
    Text text;
    const char* bytes;
  } cases[] = {
      {ValueKind::Text, "abc", "61 62 63"},
      {ValueKind::Text, G("神铁"), "C9 F1 CC FA"},
      {ValueKind::Text, "", ""},
      {ValueKind::Bytes, "00 00 F0 3F ", "00 00 F0 3F"},
      {ValueKind::Double, "1", "00 00 00 00 00 00 F0 3F"},
      {ValueKind::Double, G("１．５"), "00 00 00 00 00 00 F8 3F"},
      {ValueKind::Double, "not a number", "00 00 00 00 00 00 00 00"},
      {ValueKind::Double, "", "00 00 00 00 00 00 00 00"},
      {ValueKind::Float, "1.5", "00 00 C0 3F"},
      {ValueKind::Short, "65537", "01 00"},          // low bytes kept
      {ValueKind::Short, "-1", "FF FF"},
      {ValueKind::Int, "-2", "FE FF FF FF"},
      {ValueKind::Int, "305419896", "78 56 34 12"},
      {ValueKind::Long, "-2", "FE FF FF FF FF FF FF FF"},
      {ValueKind::Long, "4294967296", "00 00 00 00 01 00 00 00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(EncodeValue(c.kind, c.text)), c.bytes) << GbkToUtf8(c.text);
  }
}

// Type texts must match exactly: a trailing space or a near name such as "整数型" gives no kind,
// while the integer type's name is "整数".
TEST(ValueEncoding, ValueTypeTextsAreExact) {
  EXPECT_EQ(ValueKindOfType(G("文本型")), ValueKind::Text);
  EXPECT_EQ(ValueKindOfType(G("字节数组")), ValueKind::Bytes);
  EXPECT_EQ(ValueKindOfType(G("双浮点数")), ValueKind::Double);
  EXPECT_EQ(ValueKindOfType(G("文本型 ")), std::nullopt);
  EXPECT_EQ(ValueKindOfType(G("整数型")), std::nullopt);
  EXPECT_EQ(ValueKindOfType(G("整数")), ValueKind::Int);
  EXPECT_EQ(TextTypeName(), G("文本型"));
  EXPECT_EQ(IntegerTypeName(), G("整数"));
}

TEST(ValueEncoding, AnIntegerIsASignAndDigitsWithinThirtyTwoBits) {
  struct Case {
    const char* text;
    bool wellFormed;
  } cases[] = {
      {"0", true},
      {"123", true},
      {"-123", true},
      {"+123", true},
      {"  42 ", true},               // blanks around
      {"\t-7\n", true},
      {"００７", true},              // full-width digits
      {"　12　", true},              // ideographic spaces
      {"2147483647", true},
      {"-2147483648", true},
      {"000000000002147483647", true},
      {"2147483648", false},         // beyond int32
      {"-2147483649", false},
      {"99999999999999999999", false},
      {"", false},
      {"   ", false},
      {"-", false},
      {"+", false},
      {"1.5", false},
      {"1.", false},
      {"1e3", false},
      {"12abc", false},
      {"abc", false},
      {"1 2", false},
      {"--1", false},
      {"- 1", false},
      {"0x10", false},
  };
  for (const Case& c : cases) {
    // Blanks around the number and leading zeros are allowed, but any other character or a value
    // outside the int32 range makes the text malformed.
    EXPECT_EQ(WellFormedValue(ValueKind::Int, G(c.text)), c.wellFormed) << c.text;
  }
}

// Addresses below 2^32 are shown as signed 32-bit numbers, so 0x80000000 becomes 2^31 - 2^32 =
// -2147483648, while larger addresses are shown unsigned; reading turns the text back into the
// same address.
TEST(AddressText, SignedThirtyTwoBitTextsRoundTrip) {
  struct Case {
    uint64_t address;
    const char* text;
  } cases[] = {
      {0x401000, "4198400"},
      {0x7FFFFFFF, "2147483647"},
      {0x80000000, "-2147483648"},
      {0x90000010, "-1879048176"},
      {0xFFFFFFFF, "-1"},
      {0, "0"},
      {0x100000000ull, "4294967296"},          // 64-bit processes only
      {0x7F1234567000ull, "139716164218880"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddressToText(c.address), c.text);
    EXPECT_EQ(AddressFromText(c.text), c.address) << c.text;
  }
  // A full-width "－１" reads as -1, which maps to 0xFFFFFFFF, and text that is not a number reads
  // as address 0.
  EXPECT_EQ(AddressFromText(G("－１")), 0xFFFFFFFFu);
  EXPECT_EQ(AddressFromText("abc"), 0u);
}

}  // namespace

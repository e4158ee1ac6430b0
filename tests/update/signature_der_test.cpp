/*
 * Tests ParseP256PublicKey and ParseEcdsaSignature on DER input built from hex strings. Each test
 * first parses one well-formed input and checks the fixed-size output, then runs a table of
 * malformed inputs that must all be refused. SCOPED_TRACE names whichever case fails. The refusal
 * loops reuse the output object from the accepted parse and check only the return value, not
 * whether the output was left untouched.
 */
#include <gtest/gtest.h>

#include <string>

#include "update/signature_der.h"

namespace {

// Converts two hex digits at a time, so "ab" becomes one byte 0xab and an empty string gives an
// empty result. With an odd length the last digit is dropped, because the loop needs i + 1 < size.
// A pair that is not hex makes std::stoi throw.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// What openssl writes: `openssl ec -pubout -outform DER` and `openssl dgst -sha256 -sign`.
const std::string kKeyX = "923ed6f4c2ae81df2cc20d83715d22cfa14e6c709f1b6ebbfb9b101c1f28defb";
const std::string kKeyY = "850a63f0a5371a04efb17bfd58704f21aec1cd4be4b58c362e59c987a1462d70";
// This prefix followed by kKeyX and kKeyY is the one accepted key; most refused cases below change
// a single part of that layout.
const std::string kSpkiPrefix = "3059301306072a8648ce3d020106082a8648ce3d03010703420004";
const std::string kR = "8f55d9eee343a2794e051f669c380b0f5d9e813c451a570e418864fe840fda0f";
const std::string kS = "a0a3304f5013557909fb9bffd04304c6c223009456bb4b1a8fb6dc704f3b65d7";

TEST(SignatureDer, PublicKey) {
  P256Point point{};
  ASSERT_TRUE(ParseP256PublicKey(FromHex(kSpkiPrefix + kKeyX + kKeyY), point));
  // The parsed point is X followed by Y, 64 bytes, with the prefix dropped.
  EXPECT_EQ(std::string(point.begin(), point.end()), FromHex(kKeyX + kKeyY));

  struct Case {
    const char* name;
    std::string hex;
  } refused[] = {
      {"empty", ""},
      {"cut short", kSpkiPrefix + kKeyX},
      {"one byte missing", (kSpkiPrefix + kKeyX + kKeyY).substr(0, 180)},
      {"a byte behind it", kSpkiPrefix + kKeyX + kKeyY + "00"},
      {"another curve (P-384 OID)",
       "3059301306072a8648ce3d020106082a8648ce3d03010803420004" + kKeyX + kKeyY},
      {"an RSA algorithm OID", "3059301306072a864886f70d010106082a8648ce3d03010703420004" + kKeyX + kKeyY},
      {"a compressed point", "3039301306072a8648ce3d020106082a8648ce3d030107032200" "02" + kKeyX},
      {"unused bits in the BIT STRING", "3059301306072a8648ce3d020106082a8648ce3d03010703420104" + kKeyX + kKeyY},
      {"an outer length too long", "305a301306072a8648ce3d020106082a8648ce3d03010703420004" + kKeyX + kKeyY},
      {"the outer length in long form", "308159301306072a8648ce3d020106082a8648ce3d03010703420004" + kKeyX + kKeyY},
      {"not a SEQUENCE", "3159301306072a8648ce3d020106082a8648ce3d03010703420004" + kKeyX + kKeyY},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ParseP256PublicKey(FromHex(c.hex), point));
  }
}

TEST(SignatureDer, Signature) {
  P256Signature rs{};
  // Both r and s begin with a byte that has its high bit set, so each carries a leading zero
  // (length 0x21). The parser drops the zero and fills rs with r then s, 32 bytes each.
  ASSERT_TRUE(ParseEcdsaSignature(FromHex("3046022100" + kR + "022100" + kS), rs));
  EXPECT_EQ(std::string(rs.begin(), rs.end()), FromHex(kR + kS));
  // Short scalars are left-padded.
  ASSERT_TRUE(ParseEcdsaSignature(FromHex("3006020101020102"), rs));
  // A one-byte r lands in the last of its 32 bytes, rs[31]; s fills rs[32..63] the same way.
  EXPECT_EQ(rs[31], 1);
  EXPECT_EQ(rs[63], 2);
  EXPECT_EQ(std::string(rs.begin(), rs.begin() + 31), std::string(31, '\0'));
  // A 32-byte scalar without its high bit needs no zero.
  ASSERT_TRUE(ParseEcdsaSignature(FromHex("3044022071" + kR.substr(2) + "022071" + kS.substr(2)), rs));

  struct Case {
    const char* name;
    std::string hex;
  } refused[] = {
      {"empty", ""},
      {"garbage", "deadbeef"},
      {"only the sequence header", "3046"},
      {"s missing", "3023022100" + kR},
      {"s cut short", "3046022100" + kR + "022100" + kS.substr(2)},
      {"a byte behind it", "3046022100" + kR + "022100" + kS + "00"},
      {"a third integer", "3049022100" + kR + "022100" + kS + "020101"},
      {"a negative r", "304502208f" + kR.substr(2) + "022100" + kS},
      {"a needless leading zero", "30460221007f" + kR.substr(2) + "022100" + kS},
      {"r of 33 significant bytes", "3047022201" + kR + "00" + "022100" + kS},
      {"r empty", "30250200022100" + kS},
      {"r zero", "3026020100022100" + kS},
      {"an INTEGER in long form length", "304702812100" + kR + "022100" + kS},
      {"a BIT STRING instead of an INTEGER", "3046032100" + kR + "022100" + kS},
      {"the outer length one too short", "3045022100" + kR + "022100" + kS},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // rs still holds the last accepted signature, so only the false return is checked.
    EXPECT_FALSE(ParseEcdsaSignature(FromHex(c.hex), rs));
  }
}

}  // namespace

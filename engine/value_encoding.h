// How a value text becomes the bytes that are searched for and written, once for the
// whole program.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "support/text.h"

using Bytes = std::string;  // raw bytes, not text

// The value kinds of the memory engine. Text, Bytes and Double have a ValueType text in the
// catalogue; Int (整数, a 4-byte signed integer as the game holds its integers) is a type of
// the narrowing search; the others belong to the engine's operations that nothing calls.
enum class ValueKind { Text, Bytes, Double, Float, Short, Int, Long };

// The ValueType texts, GBK: "文本型", "字节数组", "双浮点数", and the search's "整数".
const Text& TextTypeName();
const Text& BytesTypeName();
const Text& DoubleTypeName();
const Text& IntegerTypeName();
// The kind of a ValueType text (exact comparison); nothing for any other text.
std::optional<ValueKind> ValueKindOfType(std::string_view valueType);

// The bytes of a value text:
//   Text   the text's own bytes, no terminating zero, no conversion
//   Bytes  HexTextToBytes
//   Double/Float  the decimal reading as a little-endian IEEE double / float
//   Short/Int/Long  the decimal integer reading, low 2, 4 or 8 bytes, little-endian
Bytes EncodeValue(ValueKind kind, std::string_view text);

// Whether the text is a value of this kind at all; only then do its bytes mean what the
// user meant. A double needs a number where atof would read one (blanks, a sign, then a
// digit or a point and a digit: "abc" and "" are none, though they read as 0); a byte array
// needs one or more pieces of one or two hexadecimal digits between single spaces (a final
// space is allowed); an integer needs an optional sign and decimal digits (full-width forms
// and blanks around allowed) within the signed 32-bit range. Every text is a text value, and
// the kinds nothing calls accept any.
bool WellFormedValue(ValueKind kind, std::string_view text);

// Byte array text to bytes: one byte per piece between single spaces (an empty piece is
// 00, a final empty piece is dropped); a piece's first two characters are its high and low
// digit (one character: the low digit only); a character that is not a hexadecimal digit
// counts -2, so "??" is DE. Pending window messages are processed after every piece.
Bytes HexTextToBytes(std::string_view text);

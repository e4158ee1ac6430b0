/*
 * Turns a value's text and kind into the bytes that are searched for or written: text as it
 * stands, space-separated hexadecimal pieces as one byte each, and numbers as their little-endian
 * bytes at the kind's width. WellFormedValue is the check to make before encoding, because
 * HexTextToBytes yields a byte for any piece, readable or not. ValueKindOfType maps the GBK type
 * names to kinds; Float, Short and Long have no name there. HexTextToBytes handles pending window
 * messages after every piece, so the caller's handlers may run while it converts.
 */
#include "engine/value_encoding.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/message_pump.h"
#include "engine/number_text.h"

namespace {

template <typename T>
Bytes LittleEndianBytes(T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  Bytes out(sizeof(T), '\0');
  // Both builds run on little-endian machines, so the object's bytes are the encoding.
  std::memcpy(out.data(), &value, sizeof(T));
  return out;
}

// 0-15 for a hexadecimal digit in either case, -2 for anything else; a character is one
// byte or a GBK double-byte character.
int DigitValue(std::string_view character) {
  if (character.size() != 1) return -2;
  const char c = character[0];
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -2;
}

// A lead byte from 0x81 to 0xFE with a byte after it counts as one two-byte character, so a GBK
// character is never split and DigitValue rejects it whole.
size_t CharacterLength(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  return lead >= 0x81 && lead <= 0xFE && at + 1 < text.size() ? 2 : 1;
}

// Two or more characters give high and low digits from the first two, e.g. "3f" gives 16*3+15 =
// 63; one character is the low digit; an empty piece gives 0.
uint8_t PieceByte(std::string_view piece) {
  std::string_view first, second;
  if (!piece.empty()) {
    const size_t n1 = CharacterLength(piece, 0);
    first = piece.substr(0, n1);
    if (n1 < piece.size()) second = piece.substr(n1, CharacterLength(piece, n1));
  }
  int high = 0, low = 0;
  if (!second.empty()) {
    high = DigitValue(first);
    low = DigitValue(second);
  } else if (!first.empty()) {
    low = DigitValue(first);
  }
  return static_cast<uint8_t>(16 * high + low);
}

// An optional sign and decimal digits, blanks around, within int32: a search for a value
// whose text means something else (a point, a letter, an overflow) would find the wrong one.
bool WellFormedInt(std::string_view text) {
  // Full-width characters are mapped to ASCII before the check.
  const Text ascii = FullWidthToAscii(text);
  constexpr const char* kBlanks = " \t\n\v\f\r";
  const size_t first = ascii.find_first_not_of(kBlanks);
  if (first == Text::npos) return false;
  const size_t last = ascii.find_last_not_of(kBlanks);
  size_t at = first;
  const bool negative = ascii[at] == '-';
  if (ascii[at] == '+' || ascii[at] == '-') ++at;
  // A sign with no digits after it fails.
  if (at > last) return false;
  int64_t magnitude = 0;
  for (; at <= last; ++at) {
    if (ascii[at] < '0' || ascii[at] > '9') return false;
    magnitude = magnitude * 10 + (ascii[at] - '0');
    // Stops as soon as the magnitude passes 2^31, so the int64 never overflows.
    if (magnitude > int64_t{1} << 31) return false;
  }
  // 2^31 itself fits only when negative: "-2147483648" passes, "2147483648" fails.
  return negative || magnitude < int64_t{1} << 31;
}

}  // namespace

const Text& TextTypeName() {
  static const Text name = Utf8ToGbk("文本型");
  return name;
}

const Text& BytesTypeName() {
  static const Text name = Utf8ToGbk("字节数组");
  return name;
}

const Text& DoubleTypeName() {
  static const Text name = Utf8ToGbk("双浮点数");
  return name;
}

const Text& IntegerTypeName() {
  static const Text name = Utf8ToGbk("整数");
  return name;
}

std::optional<ValueKind> ValueKindOfType(std::string_view valueType) {
  if (valueType == TextTypeName()) return ValueKind::Text;
  if (valueType == BytesTypeName()) return ValueKind::Bytes;
  if (valueType == DoubleTypeName()) return ValueKind::Double;
  if (valueType == IntegerTypeName()) return ValueKind::Int;
  return std::nullopt;
}

Bytes EncodeValue(ValueKind kind, std::string_view text) {
  switch (kind) {
    case ValueKind::Text: return Bytes(text);
    case ValueKind::Bytes: return HexTextToBytes(text);
    case ValueKind::Double: return LittleEndianBytes(ReadDecimalDouble(text));
    // Float and Short are read at a wider type and then narrowed.
    case ValueKind::Float: return LittleEndianBytes(static_cast<float>(ReadDecimalDouble(text)));
    case ValueKind::Short: return LittleEndianBytes(static_cast<int16_t>(ReadDecimalInt(text)));
    case ValueKind::Int: return LittleEndianBytes(ReadDecimalInt(text));
    case ValueKind::Long: return LittleEndianBytes(ReadDecimalInt64(text));
  }
  // Reached only for a kind outside the switch.
  return {};
}

bool WellFormedValue(ValueKind kind, std::string_view text) {
  if (kind == ValueKind::Double) {
    const Text ascii = FullWidthToAscii(text);
    size_t at = ascii.find_first_not_of(" \t\n\v\f\r");
    if (at == Text::npos) return false;
    if (ascii[at] == '+' || ascii[at] == '-') ++at;
    const auto digit = [&](size_t i) { return i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9'; };
    // Only the start is checked: a digit, or a point followed by a digit, after an optional sign.
    // ".5" passes, "." fails, and whatever follows is not checked.
    return digit(at) || (at < ascii.size() && ascii[at] == '.' && digit(at + 1));
  }
  if (kind == ValueKind::Int) return WellFormedInt(text);
  if (kind == ValueKind::Bytes) {
    if (text.empty()) return false;
    size_t start = 0;
    while (start < text.size()) {
      size_t space = text.find(' ', start);
      if (space == std::string_view::npos) space = text.size();
      const std::string_view piece = text.substr(start, space - start);
      // A leading or doubled space makes an empty piece and fails; a single trailing space ends
      // the loop and passes.
      if (piece.empty() || piece.size() > 2) return false;
      for (const char c : piece) {
        if (DigitValue(std::string_view(&c, 1)) < 0) return false;
      }
      start = space + 1;
    }
    return true;
  }
  // Text, Float, Short and Long are accepted unchecked.
  return true;
}

Bytes HexTextToBytes(std::string_view text) {
  Bytes out;
  size_t start = 0;
  while (start < text.size()) {
    size_t space = text.find(' ', start);
    if (space == std::string_view::npos) space = text.size();
    out.push_back(static_cast<char>(PieceByte(text.substr(start, space - start))));
    // Runs after each piece, so a long byte list lets window messages through as it converts.
    ProcessPendingMessages();
    start = space + 1;
  }
  return out;
}

#include "engine/number_text.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

bool IsCBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Steps over leading blanks and an optional sign, as the C number readers do; true for '-'.
bool SkipBlanksAndSign(const Text& ascii, size_t& i) {
  while (i < ascii.size() && IsCBlank(ascii[i])) ++i;
  if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) return ascii[i++] == '-';
  return false;
}

// Reads an optionally signed run of decimal digits after leading blanks, saturating at
// the bounds of the 64-bit type; the caller narrows further.
int64_t ReadSaturated(std::string_view text, int64_t low, int64_t high) {
  const Text ascii = FullWidthToAscii(text);
  size_t i = 0;
  const bool negative = SkipBlanksAndSign(ascii, i);
  // Accumulated as a negative number so that the lowest value fits.
  int64_t value = 0;
  const int64_t floor = negative ? low : -high;
  for (; i < ascii.size() && IsDigit(ascii[i]); ++i) {
    const int digit = ascii[i] - '0';
    if (value < (floor + digit) / 10) {
      value = floor;
      continue;
    }
    value = value * 10 - digit;
    if (value < floor) value = floor;
  }
  return negative ? value : -value;
}

}  // namespace

Text FullWidthToAscii(std::string_view text) {
  Text out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (IsGbkLead(lead) && i + 1 < text.size()) {
      const auto trail = static_cast<unsigned char>(text[i + 1]);
      if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
        out.push_back(static_cast<char>(trail - 0x80));  // ！ (A3A1) is ! (21) … ～ (A3FE) is ~ (7E)
      } else if (lead == 0xA1 && trail == 0xA1) {
        out.push_back(' ');
      } else {
        out.append(text.substr(i, 2));
      }
      ++i;
    } else {
      out.push_back(static_cast<char>(lead));
    }
  }
  return out;
}

double ReadDecimalDouble(std::string_view text) {
  const Text ascii = FullWidthToAscii(text);
  size_t i = 0;
  const bool negative = SkipBlanksAndSign(ascii, i);
  const size_t start = i;
  size_t digits = 0;
  while (i < ascii.size() && IsDigit(ascii[i])) ++i, ++digits;
  if (i < ascii.size() && ascii[i] == '.') {
    ++i;
    while (i < ascii.size() && IsDigit(ascii[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  // An exponent counts only when at least one digit follows it.
  if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == 'E')) {
    size_t j = i + 1;
    if (j < ascii.size() && (ascii[j] == '+' || ascii[j] == '-')) ++j;
    if (j < ascii.size() && IsDigit(ascii[j])) {
      while (j < ascii.size() && IsDigit(ascii[j])) ++j;
      i = j;
    }
  }
  const std::string token = ascii.substr(start, i - start);
  double value = 0.0;
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value,
                                      std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) value = std::strtod(token.c_str(), nullptr);
  return negative ? -value : value;
}

int32_t ReadDecimalInt(std::string_view text) {
  return static_cast<int32_t>(ReadSaturated(text, std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max()));
}

int64_t ReadDecimalInt64(std::string_view text) {
  return ReadSaturated(text, std::numeric_limits<int64_t>::min(),
                       std::numeric_limits<int64_t>::max());
}

/*
 * Turns typed decimal text into the range of doubles it stands for, and tests values against that
 * range. ReadTypedNumber splits the text into a sign, its significant digits and a decimal scale.
 * DecimalToDouble rebuilds a scaled decimal as a double through from_chars, so no locale takes
 * part. Decrement lowers a digit string by one to build the bound nearer zero. FromText joins
 * these into two bounds with inclusion flags, and Matches compares a value against them.
 */
#include "engine/double_match.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/number_text.h"
#include "engine/value_encoding.h"

namespace {

struct TypedNumber {
  bool negative = false;
  std::string digits;  // significant digits, no leading zeros; "0" for zero
  long long decimals = 0;  // the value is digits × 10^-decimals
};

// Accepts leading whitespace, a sign, digits with an optional fraction, and an optional exponent;
// any text after these is not examined here.
std::optional<TypedNumber> ReadTypedNumber(std::string_view text) {
  const Text ascii = FullWidthToAscii(text);
  size_t at = ascii.find_first_not_of(" \t\n\v\f\r");
  if (at == Text::npos) return std::nullopt;
  TypedNumber number;
  if (ascii[at] == '+' || ascii[at] == '-') number.negative = ascii[at++] == '-';
  const auto digit = [&](size_t i) { return i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9'; };
  std::string all;
  long long fraction = 0;
  while (digit(at)) all.push_back(ascii[at++]);
  if (at < ascii.size() && ascii[at] == '.') {
    ++at;
    while (digit(at)) {
      all.push_back(ascii[at++]);
      ++fraction;
    }
  }
  if (all.empty()) return std::nullopt;
  long long exponent = 0;
  if (at < ascii.size() && (ascii[at] == 'e' || ascii[at] == 'E')) {
    size_t e = at + 1;
    bool negativeExponent = false;
    if (e < ascii.size() && (ascii[e] == '+' || ascii[e] == '-')) negativeExponent = ascii[e++] == '-';
    if (digit(e)) {
      while (digit(e)) {
        // Capped at a million, so a long run of exponent digits cannot overflow the long long.
        exponent = std::min<long long>(exponent * 10 + (ascii[e++] - '0'), 1'000'000);
      }
      if (negativeExponent) exponent = -exponent;
    }
  }
  const size_t firstNonZero = all.find_first_not_of('0');
  number.digits = firstNonZero == std::string::npos ? "0" : all.substr(firstNonZero);
  // "12.5" gives digits "125" and decimals 1; "1.5e2" gives digits "15" and decimals 1 - 2 = -1,
  // that is 15 × 10^1.
  number.decimals = fraction - exponent;
  return number;
}

// digits × 10^-decimals as the nearest double; nothing when out of range.
std::optional<double> DecimalToDouble(const std::string& digits, long long decimals) {
  // Digits "125" with decimals 1 become the text "125e-1".
  const std::string text = digits + "e" + std::to_string(-decimals);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A string of decimal digits, not zero, less one.
std::string Decrement(std::string digits) {
  // Borrows through trailing zeros: "120" becomes "119", and "100" becomes "099", whose leading
  // zero from_chars reads without trouble.
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '0') {
      --digits[i];
      break;
    }
    digits[i] = '9';
  }
  return digits;
}
}  // namespace

std::optional<DoubleMatch> DoubleMatch::FromText(std::string_view text) {
  if (!WellFormedValue(ValueKind::Double, text)) return std::nullopt;
  const std::optional<TypedNumber> number = ReadTypedNumber(text);
  if (!number) return std::nullopt;
  const std::optional<double> typed = DecimalToDouble(number->digits, number->decimals);
  if (!typed) return std::nullopt;
  DoubleMatch match;
  const double sign = number->negative ? -1.0 : 1.0;
  // Every digit typed (a double has at most 17 significant ones): the very value.
  if (number->digits.size() >= 17) {
    match.low_ = match.high_ = sign * *typed;
    return match;
  }
  // Half a unit of the last typed digit: digits·10 ± 5 at one more decimal.
  const std::optional<double> away = DecimalToDouble(number->digits + "5", number->decimals + 1);
  // A bound too large for a double becomes infinity, so the range has no finite end on that side.
  const double awayBound = away ? *away : HUGE_VAL;
  // Zero has no side nearer zero, so its range is symmetric with both ends excluded: "0" gives
  // (-0.5, 0.5).
  if (number->digits == "0") {
    match.low_ = -awayBound;
    match.high_ = awayBound;
    match.lowIncluded_ = match.highIncluded_ = false;
    return match;
  }
  // For "12.5", Decrement gives "124"; with "5" appended at two decimals that is 12.45, the
  // included bound.
  const std::optional<double> toward = DecimalToDouble(Decrement(number->digits) + "5", number->decimals + 1);
  // When this conversion fails, the bound nearer zero is zero.
  const double towardBound = toward ? *toward : 0.0;
  if (number->negative) {
    match.low_ = -awayBound;
    match.lowIncluded_ = false;
    match.high_ = -towardBound;
    match.highIncluded_ = true;
  } else {
    match.low_ = towardBound;
    match.lowIncluded_ = true;
    match.high_ = awayBound;
    match.highIncluded_ = false;
  }
  return match;
}

bool DoubleMatch::Matches(double value) const {
  const bool aboveLow = lowIncluded_ ? value >= low_ : value > low_;
  const bool belowHigh = highIncluded_ ? value <= high_ : value < high_;
  return aboveLow && belowHigh;  // false for NaN
}

// The range of doubles a typed number stands for, in the narrowing search (hit_search.h).
#pragma once
#include <optional>
#include <string_view>

// Every double that rounds to the typed number at its typed decimals, rounding halves away
// from zero. "12.5" stands for [12.45, 12.55), "12" for [11.5, 12.5), "-3.25" for
// (-3.255, -3.245], "0" for (-0.5, 0.5); the boundary nearer to zero is the one included (it
// rounds to the typed number, the other one away from it). Boundaries are the doubles nearest
// their exact decimal values, so the double the game holds for "12.45" is in. A number typed
// with 17 or more significant digits is searched exactly. NaN never matches. Read without the
// C library's locale.
class DoubleMatch {
 public:
  // Nothing when the text is no number (WellFormedValue) or does not fit a double.
  static std::optional<DoubleMatch> FromText(std::string_view text);
  bool Matches(double value) const;
  double Low() const { return low_; }
  double High() const { return high_; }
  bool LowIncluded() const { return lowIncluded_; }
  bool HighIncluded() const { return highIncluded_; }

 private:
  double low_ = 0, high_ = 0;
  bool lowIncluded_ = true, highIncluded_ = true;
};

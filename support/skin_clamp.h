// The ranges the skin adjustment takes.
#pragma once

constexpr int kSkinHueLimit = 180;         // degrees either way
constexpr int kSkinAdjustmentLimit = 100;  // percent either way

constexpr int ClampSkinHue(int hue) {
  return hue < -kSkinHueLimit ? -kSkinHueLimit : (hue > kSkinHueLimit ? kSkinHueLimit : hue);
}

constexpr int ClampSkinAdjustment(int adjustment) {
  return adjustment < -kSkinAdjustmentLimit ? -kSkinAdjustmentLimit
                                            : (adjustment > kSkinAdjustmentLimit ? kSkinAdjustmentLimit : adjustment);
}

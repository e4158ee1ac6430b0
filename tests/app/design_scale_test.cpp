// Design coordinates at the DPIs of common screens.
#include <gtest/gtest.h>

#include "support/wingui/design_scale.h"

namespace {

TEST(DesignScale, KeepsProportionsAndNeighboursTouching) {
  struct Case {
    int dpi;
    DesignRect design, scaled;
  };
  const Case cases[] = {
      {96, {60, 390, 200, 90}, {60, 390, 200, 90}},
      {120, {60, 390, 200, 90}, {75, 488, 250, 112}},
      {144, {60, 390, 200, 90}, {90, 585, 300, 135}},
      {120, {1, 121, 38, 20}, {1, 151, 48, 25}},
      {144, {1, 121, 38, 20}, {2, 182, 57, 30}},
  };
  for (const Case& c : cases) EXPECT_EQ(ScaleDesign(c.design, c.dpi), c.scaled) << c.dpi;
  // The status label ends where the restore list begins, at every DPI.
  for (int dpi : {96, 120, 144, 168}) {
    const DesignRect label = ScaleDesign(DesignRect{60, 390, 200, 90}, dpi);
    const DesignRect restore = ScaleDesign(DesignRect{60, 480, 200, 110}, dpi);
    EXPECT_EQ(label.top + label.height, restore.top) << dpi;
  }
}

}  // namespace

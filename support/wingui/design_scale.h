// Design coordinates: every window is laid out in pixels of a 96-DPI screen and scaled to
// the screen's DPI when it is created, so that 120 and 144 DPI keep the proportions.
#pragma once

struct DesignRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const DesignRect&) const = default;
};

// One design length at `dpi`, rounded to the nearest pixel.
constexpr int ScaleDesign(int length, int dpi) {
  const long long scaled = static_cast<long long>(length) * dpi;
  return static_cast<int>(scaled >= 0 ? (scaled + 48) / 96 : -((-scaled + 48) / 96));
}

// A rectangle scaled edge by edge, so that neighbours that touch in the design still touch.
constexpr DesignRect ScaleDesign(const DesignRect& r, int dpi) {
  const int left = ScaleDesign(r.left, dpi), top = ScaleDesign(r.top, dpi);
  return {left, top, ScaleDesign(r.left + r.width, dpi) - left, ScaleDesign(r.top + r.height, dpi) - top};
}

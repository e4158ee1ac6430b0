// The carried skin's colours as the program's own windows show them: a real control painted
// into a bitmap (asking its parent for its colours as it does on screen), the colours its
// parent answers, and the window's background. Without the skin attached each is the
// system's own colour.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include "support/skin_win32.h"

// The colour of a role (face, text, field, field text, accent) as the carried skin gives it.
enum class SkinRole { kFace, kText, kField, kFieldText, kAccent };
inline COLORREF CarriedSkinColour(SkinRole role) {
  const unsigned char* c = SkinData() + 12 + 4 * static_cast<int>(role);
  return RGB(c[0], c[1], c[2]);
}

// A 32-bit bitmap of a window's size to paint into and read back.
class SkinCanvas {
 public:
  SkinCanvas(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    RECT all{0, 0, width, height};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  ~SkinCanvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  SkinCanvas(const SkinCanvas&) = delete;
  SkinCanvas& operator=(const SkinCanvas&) = delete;
  HDC Dc() const { return dc_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  HDC dc_ = CreateCompatibleDC(nullptr);
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  int width_, height_;
};

inline COLORREF BrushColourOf(LRESULT brush) {
  LOGBRUSH info{};
  if (!GetObjectW(reinterpret_cast<HBRUSH>(brush), sizeof info, &info)) return CLR_INVALID;
  return info.lbColor;
}

// `control` is a static control (or a read-only edit box) of `window` with a blank stretch
// at its bottom right: painted, that stretch has the skin's face colour; asked for, its
// parent answers the face brush and text colour; and the window's background is the face
// colour with the accent at its top edge.
inline void ExpectSkinColoursOn(HWND window, HWND control, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_NE(control, nullptr);
  const COLORREF face = CarriedSkinColour(SkinRole::kFace);
  RECT area;
  GetClientRect(control, &area);
  ASSERT_GT(area.right, 4);
  ASSERT_GT(area.bottom, 4);
  {
    SkinCanvas canvas(area.right, area.bottom);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_CLIENT | PRF_ERASEBKGND);
    EXPECT_EQ(canvas.At(area.right - 2, area.bottom - 2), face) << "the control as painted";
  }
  {
    SkinCanvas canvas(8, 8);
    const LRESULT brush = SendMessageW(GetParent(control), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(canvas.Dc()),
                                       reinterpret_cast<LPARAM>(control));
    EXPECT_EQ(BrushColourOf(brush), face) << "the brush its parent gives it";
    EXPECT_EQ(GetTextColor(canvas.Dc()), CarriedSkinColour(SkinRole::kText)) << "its text colour";
  }
  {
    RECT client;
    GetClientRect(window, &client);
    SkinCanvas canvas(client.right, client.bottom);
    SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.Dc()), 0);
    EXPECT_EQ(canvas.At(client.right / 2, client.bottom / 2), face) << "the window's background";
    EXPECT_EQ(canvas.At(client.right / 2, 0), CarriedSkinColour(SkinRole::kAccent)) << "the window's top edge";
  }
}

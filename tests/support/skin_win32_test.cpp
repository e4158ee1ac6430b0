// AttachSkin with the carried library and skin, on real windows of this thread.
#include "support/skin_win32.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/memory_module_win32.h"
#include "support/skin_clamp.h"

namespace {

// The five roles, in the order SkinColour reads them; the tests loop over them as 0 to 4.
enum Role { kFace, kText, kField, kFieldText, kAccent };

// The colour of a role as the carried skin itself gives it.
COLORREF SkinColour(const unsigned char* skin, int role) {
  // Role r starts at byte 12 + 4r, and its first three bytes are read as red, green and blue;
  // kAccent (4) reads bytes 28 to 30.
  const unsigned char* c = skin + 12 + 4 * role;
  return RGB(c[0], c[1], c[2]);
}

// Looks an export of the in-memory library up by name. memcpy copies the address bytes into F,
// which avoids a cast between object and function pointer types.
template <typename F>
F SkinExport(const char* name) {
  void* address = FindModuleExport(SkinLibraryModule(), name);
  F f = nullptr;
  std::memcpy(&f, &address, sizeof f);
  return f;
}

// The colour the library currently shows for a role, after any hue adjustment, unlike SkinColour,
// which reads the raw skin bytes.
COLORREF ShownColour(int role) { return SkinExport<COLORREF(WINAPI*)(int)>("SkinH_Colour")(role); }

const wchar_t kPlainClass[] = L"QuelmarSkinTestWindow";
const wchar_t kOwnColourClass[] = L"QuelmarSkinTestOwnColour";
const COLORREF kOwnColour = RGB(1, 2, 3);

LRESULT CALLBACK OwnColourProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The brush is created once, on first use, and kept for the life of the process, so every
  // WM_CTLCOLORSTATIC reply returns the same kOwnColour brush.
  static HBRUSH own = CreateSolidBrush(kOwnColour);
  if (message == WM_CTLCOLORSTATIC) return reinterpret_cast<LRESULT>(own);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterClasses() {
  // The static initializer registers both classes once per process, so every test can call
  // TopLevel. The plain class uses DefWindowProcW, so any colour answer it gives must come from
  // the skin.
  static const bool done = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kPlainClass;
    RegisterClassW(&wc);
    wc.lpfnWndProc = OwnColourProc;
    wc.lpszClassName = kOwnColourClass;
    RegisterClassW(&wc);
    return true;
  }();
  (void)done;
}

HWND TopLevel(const wchar_t* cls) {
  RegisterClasses();
  return CreateWindowExW(0, cls, L"skin", WS_OVERLAPPEDWINDOW, 10, 10, 240, 160, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

HWND Child(HWND parent, const wchar_t* cls) {
  return CreateWindowExW(0, cls, L"text", WS_CHILD | WS_VISIBLE, 8, 8, 100, 24, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// A 32-bit memory DC to paint into and read back.
struct Canvas {
  // dc is set before the constructor body runs, so the body can create the 240 by 160 32-bit
  // section against it and select it in, which lets GetPixel read back what was painted.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap;
  HGDIOBJ old;
  Canvas() {
    BITMAPINFO info{};
    // A negative height makes the DIB top-down.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 240, -160, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
  }
  // The old bitmap is selected back in before the section is deleted, so the DIB is no longer in
  // the DC when it goes.
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

// Reads the solid colour of the brush that a colour message returned; gives CLR_INVALID when
// GetObjectW fails, for example on a zero reply.
COLORREF BrushColour(LRESULT brush) {
  LOGBRUSH info{};
  if (!GetObjectW(reinterpret_cast<HBRUSH>(brush), sizeof info, &info)) return CLR_INVALID;
  return info.lbColor;
}

// The look a skinned window gives: colour answers for its controls and its background.
void ExpectSkinned(HWND window, const char* what) {
  // Sends the colour messages straight to the window, as a control would, and compares the brush,
  // text colour and background colour set on the DC with the raw skin roles.
  SCOPED_TRACE(what);
  const unsigned char* skin = SkinData();
  HWND label = Child(window, L"STATIC");
  HWND edit = Child(window, L"EDIT");
  {
    Canvas canvas;
    EXPECT_EQ(BrushColour(SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(canvas.dc),
                                       reinterpret_cast<LPARAM>(label))),
              SkinColour(skin, kFace));
    EXPECT_EQ(GetTextColor(canvas.dc), SkinColour(skin, kText));
    EXPECT_EQ(GetBkColor(canvas.dc), SkinColour(skin, kFace));
  }
  {
    Canvas canvas;
    EXPECT_EQ(BrushColour(SendMessageW(window, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(canvas.dc),
                                       reinterpret_cast<LPARAM>(edit))),
              SkinColour(skin, kField));
    EXPECT_EQ(GetTextColor(canvas.dc), SkinColour(skin, kFieldText));
  }
  {
    Canvas canvas;
    // A nonzero reply means the background was erased; the centre pixel must then be the face
    // colour and the top-centre pixel the accent.
    EXPECT_NE(SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc), 0), 0);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(GetPixel(canvas.dc, client.right / 2, client.bottom / 2), SkinColour(skin, kFace));
    EXPECT_EQ(GetPixel(canvas.dc, client.right / 2, 0), SkinColour(skin, kAccent));
  }
  // The system's controls keep their own procedures.
  EXPECT_EQ(GetWindowLongPtrW(edit, GWLP_WNDPROC), static_cast<LONG_PTR>(GetClassLongPtrW(edit, GCLP_WNDPROC)));
}

TEST(Skin, CarriesTheLibraryImageAndTheSkinFile) {
  // The library image must be larger than 1 KiB and begin with MZ, and the carried skin must equal
  // the file on disk byte for byte.
  ASSERT_GT(SkinLibraryImageSize(), 1024u);
  EXPECT_EQ(std::memcmp(SkinLibraryImage(), "MZ", 2), 0);
  std::ifstream file(QUELMAR_SOURCE_DIR "/data/skin/quelmar.she", std::ios::binary);
  const std::vector<unsigned char> onDisk{std::istreambuf_iterator<char>(file), {}};
  ASSERT_FALSE(onDisk.empty());
  EXPECT_EQ(std::vector<unsigned char>(SkinData(), SkinData() + SkinDataSize()), onDisk);
  EXPECT_EQ(std::memcmp(SkinData(), ".SHE", 4), 0);
}

TEST(Skin, ClampsTheAdjustmentItPassesOn) {
  // Each row hands a hue and a second value to AttachSkin and reads back what the library
  // received. The hue is kept to -180..180 and the second value to -100..100, so 200 becomes 180,
  // -150 becomes -100, and INT_MAX and INT_MIN clamp to the bounds. The third value is always 0.
  struct Case { int hue, second, hueSeen, secondSeen; } cases[] = {
      {200, 0, 180, 0},    {-500, 0, -180, 0},  {0, 150, 0, 100},     {0, -150, 0, -100},
      {0, 0, 0, 0},        {180, 100, 180, 100}, {-180, -100, -180, -100}, {37, -12, 37, -12},
      {INT_MAX, INT_MIN, 180, -100},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(AttachSkin(SkinData(), SkinDataSize(), c.hue, c.second));
    int hue = -1, second = -1, third = -1;
    EXPECT_EQ(SkinExport<int(WINAPI*)(int*, int*, int*)>("SkinH_LastHSV")(&hue, &second, &third), 1);
    EXPECT_EQ(hue, c.hueSeen) << c.hue;
    EXPECT_EQ(second, c.secondSeen) << c.second;
    EXPECT_EQ(third, 0);
  }
  EXPECT_EQ(ClampSkinHue(181), 180);
  EXPECT_EQ(ClampSkinAdjustment(-101), -100);
  // Reattaching with no adjustment restores the default colours for the tests that follow, because
  // the skin state lasts for the whole process.
  ASSERT_TRUE(AttachSkin(SkinData(), SkinDataSize(), 0, 0));
}

TEST(Skin, SkinsTheWindowsThatExistAndThoseCreatedLater) {
  HWND before = TopLevel(kPlainClass);
  ASSERT_TRUE(before);
  // The attach comes between the two creations, so the skin must reach a window that already
  // exists as well as one created later.
  ASSERT_TRUE(AttachSkin(SkinData(), SkinDataSize(), 0, 0));
  HWND after = TopLevel(kPlainClass);
  ASSERT_TRUE(after);
  ExpectSkinned(before, "window from before the attach");
  ExpectSkinned(after, "window created after the attach");
  DestroyWindow(before);
  DestroyWindow(after);
}

// Returning FALSE for every message leaves WM_CTLCOLORDLG to the default dialog handling and the
// skin.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST(Skin, SkinsDialogs) {
  ASSERT_TRUE(AttachSkin(SkinData(), SkinDataSize(), 0, 0));
  // The dialog template must be DWORD aligned and followed by the menu, class and title entries.
  // Three zero WORDs mean no menu, the default dialog class and an empty title.
  struct alignas(4) Template {
    DLGTEMPLATE dialog;
    WORD menu, cls, title;
  } t{};
  t.dialog.style = WS_POPUP | WS_CAPTION;
  t.dialog.cx = 100;
  t.dialog.cy = 50;
  HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &t.dialog, nullptr,
                                           PlainDialogProc, 0);
  ASSERT_TRUE(dialog);
  Canvas canvas;
  EXPECT_EQ(BrushColour(SendMessageW(dialog, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(canvas.dc),
                                     reinterpret_cast<LPARAM>(dialog))),
            SkinColour(SkinData(), kFace));
  DestroyWindow(dialog);
}

// This class answers WM_CTLCOLORSTATIC itself, and its brush must come back unchanged.
TEST(Skin, LeavesAWindowsOwnColoursAlone) {
  ASSERT_TRUE(AttachSkin(SkinData(), SkinDataSize(), 0, 0));
  HWND window = TopLevel(kOwnColourClass);
  ASSERT_TRUE(window);
  HWND label = Child(window, L"STATIC");
  Canvas canvas;
  EXPECT_EQ(BrushColour(SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(canvas.dc),
                                     reinterpret_cast<LPARAM>(label))),
            kOwnColour);
  DestroyWindow(window);
}

TEST(Skin, HueAdjustmentRecoloursTheWindows) {
  ASSERT_TRUE(AttachSkin(SkinData(), SkinDataSize(), 180, 0));
  const COLORREF face = SkinColour(SkinData(), kFace), accent = SkinColour(SkinData(), kAccent);
  // After a 180 hue shift, the face brush must follow the shifted colour that ShownColour reports,
  // not the raw one. Reattaching with 0 brings both roles back to the raw skin values.
  const COLORREF shiftedAccent = ShownColour(kAccent);
  EXPECT_NE(shiftedAccent, accent);
  // Half way round the colour wheel: the green accent turns red-dominant.
  EXPECT_GT(GetRValue(shiftedAccent), GetGValue(shiftedAccent));
  HWND window = TopLevel(kPlainClass);
  HWND label = Child(window, L"STATIC");
  Canvas canvas;
  EXPECT_EQ(BrushColour(SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(canvas.dc),
                                     reinterpret_cast<LPARAM>(label))),
            ShownColour(kFace));
  ASSERT_TRUE(AttachSkin(SkinData(), SkinDataSize(), 0, 0));
  EXPECT_EQ(ShownColour(kFace), face);
  EXPECT_EQ(ShownColour(kAccent), accent);
  DestroyWindow(window);
}

TEST(Skin, BadSkinDataIsRefusedAndChangesNothing) {
  ASSERT_TRUE(AttachSkin(SkinData(), SkinDataSize(), 0, 0));
  auto attach = SkinExport<int(WINAPI*)(const void*, int, const char*, int, int, int, int)>("SkinH_AttachRes");
  ASSERT_TRUE(attach);
  const std::vector<unsigned char> good(SkinData(), SkinData() + SkinDataSize());
  const int size = static_cast<int>(good.size());
  // Each case either patches a copy of the good skin or only changes the length passed. "header
  // cut" passes 11 bytes and "negative length" passes -1. Every case but the last must be refused.
  struct Case { const char* what; void (*patch)(std::vector<unsigned char>&); int lengthChange; } cases[] = {
      {"other magic", [](std::vector<unsigned char>& d) { d[3] = 'F'; }, 0},
      {"version 2", [](std::vector<unsigned char>& d) { d[4] = 2; }, 0},
      {"four colours", [](std::vector<unsigned char>& d) { d[6] = 4; }, 0},
      {"colour count past the end", [](std::vector<unsigned char>& d) { d[6] = 60; }, 0},
      {"name past the end", [](std::vector<unsigned char>& d) { d[12 + 4 * 5] = 0xFF; }, 0},
      {"length one short", [](std::vector<unsigned char>&) {}, -1},
      {"one byte more than the skin says", [](std::vector<unsigned char>& d) { d.push_back(0); }, 1},
      {"header cut", [](std::vector<unsigned char>&) {}, -(size - 11)},
      {"negative length", [](std::vector<unsigned char>&) {}, -(size + 1)},
      {"bright face", [](std::vector<unsigned char>& d) { d[12] = d[13] = d[14] = 255; }, 0},  // valid
  };
  COLORREF before[5];
  for (int i = 0; i < 5; ++i) before[i] = ShownColour(i);
  for (const Case& c : cases) {
    std::vector<unsigned char> data = good;
    c.patch(data);
    // Validity is chosen by the row's name, so renaming "bright face" would make it an expected
    // refusal.
    const bool valid = std::strcmp(c.what, "bright face") == 0;
    EXPECT_EQ(attach(data.data(), size + c.lengthChange, nullptr, 0, 0, 0, 0), valid ? 1 : 0) << c.what;
    if (valid) {
      EXPECT_EQ(ShownColour(kFace), RGB(255, 255, 255));
    } else {
      // A refused skin must leave all five shown colours as they were before the loop.
      for (int i = 0; i < 5; ++i) EXPECT_EQ(ShownColour(i), before[i]) << c.what << " role " << i;
    }
  }
  // A null data pointer with a valid length is refused as well.
  EXPECT_EQ(attach(nullptr, size, nullptr, 0, 0, 0, 0), 0);
  ASSERT_TRUE(AttachSkin(SkinData(), SkinDataSize(), 0, 0));
  // The final attach restores the original skin after the valid bright-face case, so all five
  // colours must match those read before the loop.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ShownColour(i), before[i]);
}

}  // namespace

// The skin library: gives the windows of the GUI thread that attaches it one look, taken
// from a skin in the ".SHE" format (data/skin/make_skin.py writes it).
//
// How it works: a thread hook sees every window the thread creates; top-level and dialog
// windows, and the windows of classes the program itself registered with the button-face
// background, are subclassed. A subclassed window answers the colour queries of its
// controls with the skin's brushes, but only where its own procedure gave the system's
// default answer, and paints its background in the skin's face colour. Nothing else is
// changed, so no control loses a message it relies on.
//
// The library runs without the C runtime's start-up code (it is mapped from memory by the
// program's own loader), so every global here is constant-initialised.
#include <windows.h>
#include <commctrl.h>
#include <oleauto.h>

#define SKIN_EXPORT extern "C" __declspec(dllexport)

namespace {

enum Role { kFace, kText, kField, kFieldText, kAccent, kRoleCount };

const unsigned char kMagic[4] = {'.', 'S', 'H', 'E'};
const unsigned kHeaderSize = 12;  // magic, version, colour count, total length
const unsigned kMaxColours = 64;
const UINT_PTR kSubclassId = 0x534B494E;  // "SKIN"

struct Skin {
  COLORREF base[kRoleCount];   // as the skin data gives them
  COLORREF shown[kRoleCount];  // after the hue, saturation and value adjustment
  HBRUSH brushes[kRoleCount];
  int attached;
  int hue, saturation, value;
};

Skin g_skin = {};
HHOOK g_hook = nullptr;
wchar_t g_skinName[32] = {};
const char kLibraryName[] = "Quelmar skin";

// Relocated addresses of the library's own data in read-only memory, for the loader's tests.
const void* const kPointerTable[] = {&g_skin, &g_hook, g_skinName, kLibraryName};

unsigned ReadU16(const unsigned char* p) { return p[0] | (p[1] << 8); }
unsigned ReadU32(const unsigned char* p) { return ReadU16(p) | (ReadU16(p + 2) << 16); }

int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

// Integer HSV: hue 0..359, saturation and value 0..255.
COLORREF Adjust(COLORREF colour, int hueShift, int saturationShift, int valueShift) {
  if (hueShift == 0 && saturationShift == 0 && valueShift == 0) return colour;
  const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  const int high = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const int low = r < g ? (r < b ? r : b) : (g < b ? g : b);
  const int delta = high - low;
  int h = 0;
  if (delta != 0) {
    if (high == r)
      h = 60 * (g - b) / delta;
    else if (high == g)
      h = 120 + 60 * (b - r) / delta;
    else
      h = 240 + 60 * (r - g) / delta;
  }
  int s = high ? delta * 255 / high : 0;
  int v = high;
  h = ((h + hueShift) % 360 + 360) % 360;
  s = Clamp(s * (100 + saturationShift) / 100, 0, 255);
  v = Clamp(v * (100 + valueShift) / 100, 0, 255);
  if (s == 0) return RGB(v, v, v);
  const int region = h / 60;
  const int rest = (h % 60) * 255 / 60;
  const int p = v * (255 - s) / 255;
  const int q = v * (255 - s * rest / 255) / 255;
  const int t = v * (255 - s * (255 - rest) / 255) / 255;
  switch (region) {
    case 0: return RGB(v, t, p);
    case 1: return RGB(q, v, p);
    case 2: return RGB(p, v, t);
    case 3: return RGB(p, q, v);
    case 4: return RGB(t, p, v);
    default: return RGB(v, p, q);
  }
}

bool IsSystemDefaultBrush(LRESULT brush) {
  const HBRUSH b = reinterpret_cast<HBRUSH>(brush);
  return b == nullptr || b == GetSysColorBrush(COLOR_BTNFACE) || b == GetSysColorBrush(COLOR_WINDOW);
}

// The window's class paints the button-face colour as its background.
bool HasFaceBackground(HWND hwnd) {
  const ULONG_PTR brush = GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND);
  return brush == COLOR_BTNFACE + 1 || brush == reinterpret_cast<ULONG_PTR>(GetSysColorBrush(COLOR_BTNFACE));
}

bool IsDialog(HWND hwnd) {
  wchar_t name[16];
  return GetClassNameW(hwnd, name, 16) == 6 && lstrcmpW(name, L"#32770") == 0;
}

bool IsProgramClass(HWND hwnd) {
  return GetClassLongPtrW(hwnd, GCLP_HMODULE) == reinterpret_cast<ULONG_PTR>(GetModuleHandleW(nullptr));
}

// Dialogs, and the program's own windows; the system's controls keep their own drawing.
bool WantsSkin(HWND hwnd) { return IsDialog(hwnd) || IsProgramClass(hwnd); }

void PaintBackground(HWND hwnd, HDC dc) {
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, g_skin.brushes[kFace]);
  if (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) return;
  // A band in the accent colour fading into the face along the top of each top-level window.
  const COLORREF from = g_skin.shown[kAccent], to = g_skin.shown[kFace];
  TRIVERTEX band[2] = {
      {client.left, client.top, static_cast<COLOR16>(GetRValue(from) << 8), static_cast<COLOR16>(GetGValue(from) << 8),
       static_cast<COLOR16>(GetBValue(from) << 8), 0},
      {client.right, client.top + 4, static_cast<COLOR16>(GetRValue(to) << 8), static_cast<COLOR16>(GetGValue(to) << 8),
       static_cast<COLOR16>(GetBValue(to) << 8), 0},
  };
  GRADIENT_RECT rect = {0, 1};
  GradientFill(dc, band, 2, &rect, 1, GRADIENT_FILL_RECT_V);
}

LRESULT CALLBACK SkinWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  switch (message) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      const LRESULT own = DefSubclassProc(hwnd, message, wParam, lParam);
      if (!g_skin.attached || !IsSystemDefaultBrush(own)) return own;
      const bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, g_skin.shown[field ? kFieldText : kText]);
      SetBkColor(dc, g_skin.shown[field ? kField : kFace]);
      return reinterpret_cast<LRESULT>(g_skin.brushes[field ? kField : kFace]);
    }
    case WM_ERASEBKGND:
      if (g_skin.attached && HasFaceBackground(hwnd)) {
        PaintBackground(hwnd, reinterpret_cast<HDC>(wParam));
        return 1;
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, SkinWindowProc, id);
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

void Skinned(HWND hwnd) {
  if (WantsSkin(hwnd)) SetWindowSubclass(hwnd, SkinWindowProc, kSubclassId, 0);
}

LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) Skinned(reinterpret_cast<HWND>(wParam));
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

BOOL CALLBACK SkinChild(HWND hwnd, LPARAM) {
  Skinned(hwnd);
  return TRUE;
}

BOOL CALLBACK SkinExisting(HWND hwnd, LPARAM) {
  Skinned(hwnd);
  EnumChildWindows(hwnd, SkinChild, 0);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  return TRUE;
}

BOOL CALLBACK PlainChild(HWND hwnd, LPARAM) {
  RemoveWindowSubclass(hwnd, SkinWindowProc, kSubclassId);
  return TRUE;
}

BOOL CALLBACK PlainExisting(HWND hwnd, LPARAM) {
  RemoveWindowSubclass(hwnd, SkinWindowProc, kSubclassId);
  EnumChildWindows(hwnd, PlainChild, 0);
  return TRUE;
}

// Makes the shown colours and their brushes from the base colours and the adjustment.
void Recolour() {
  for (int i = 0; i < kRoleCount; ++i) {
    g_skin.shown[i] = Adjust(g_skin.base[i], g_skin.hue, g_skin.saturation, g_skin.value);
    HBRUSH old = g_skin.brushes[i];
    g_skin.brushes[i] = CreateSolidBrush(g_skin.shown[i]);
    if (old) DeleteObject(old);
  }
  EnumThreadWindows(GetCurrentThreadId(), SkinExisting, 0);
}

// The skin's colours when `data` is a whole, well-formed skin; false for anything else.
bool ReadSkin(const unsigned char* data, int length, COLORREF* colours, wchar_t* name) {
  if (!data || length < static_cast<int>(kHeaderSize) || IsBadReadPtr(data, static_cast<UINT_PTR>(length))) return false;
  for (int i = 0; i < 4; ++i)
    if (data[i] != kMagic[i]) return false;
  const unsigned size = static_cast<unsigned>(length);
  const unsigned version = ReadU16(data + 4), count = ReadU16(data + 6), total = ReadU32(data + 8);
  if (version != 1 || total != size || count < kRoleCount || count > kMaxColours) return false;
  const unsigned nameAt = kHeaderSize + 4 * count;
  if (nameAt + 2 > size) return false;
  const unsigned nameLength = ReadU16(data + nameAt);
  if (nameAt + 2 + 2 * nameLength != size || nameLength >= 32) return false;
  for (int i = 0; i < kRoleCount; ++i) {
    const unsigned char* c = data + kHeaderSize + 4 * i;
    colours[i] = RGB(c[0], c[1], c[2]);
  }
  for (unsigned i = 0; i < nameLength; ++i) name[i] = static_cast<wchar_t>(ReadU16(data + nameAt + 2 + 2 * i));
  name[nameLength] = 0;
  return true;
}

}  // namespace

// Attaches the skin in `data` to the calling GUI thread. 1 on success; on bad data 0, and
// nothing changes. The password and the four further values are taken and not used.
SKIN_EXPORT int WINAPI SkinH_AttachRes(const void* data, int length, const char* password, int, int, int, int) {
  COLORREF colours[kRoleCount];
  wchar_t name[32];
  if (!ReadSkin(static_cast<const unsigned char*>(data), length, colours, name)) return 0;
  if (!g_hook) {
    g_hook = SetWindowsHookExW(WH_CBT, CreationHook, nullptr, GetCurrentThreadId());
    if (!g_hook) return 0;
  }
  for (int i = 0; i < kRoleCount; ++i) g_skin.base[i] = colours[i];
  lstrcpynW(g_skinName, name, 32);
  g_skin.attached = 1;
  Recolour();
  return 1;
}

// Shifts the hue by `hue` degrees (-180..180) and scales the saturation and the value by
// `saturation` and `value` percent (-100..100) from the skin's own colours.
SKIN_EXPORT int WINAPI SkinH_AdjustHSV(int hue, int saturation, int value) {
  g_skin.hue = Clamp(hue, -180, 180);
  g_skin.saturation = Clamp(saturation, -100, 100);
  g_skin.value = Clamp(value, -100, 100);
  if (g_skin.attached) Recolour();
  return g_skin.attached;
}

// The last adjustment received; returns whether a skin is attached.
SKIN_EXPORT int WINAPI SkinH_LastHSV(int* hue, int* saturation, int* value) {
  if (hue) *hue = g_skin.hue;
  if (saturation) *saturation = g_skin.saturation;
  if (value) *value = g_skin.value;
  return g_skin.attached;
}

// The colour shown for a role (0 face, 1 text, 2 field, 3 field text, 4 accent), or
// CLR_INVALID before a skin is attached.
SKIN_EXPORT COLORREF WINAPI SkinH_Colour(int role) {
  if (!g_skin.attached || role < 0 || role >= kRoleCount) return CLR_INVALID;
  return g_skin.shown[role];
}

// The length of a text made by oleaut32's SysAllocString, which the library imports by ordinal.
SKIN_EXPORT int WINAPI SkinH_OrdinalProbe() {
  BSTR text = SysAllocString(L"Quelmar");
  if (!text) return -1;
  const int length = static_cast<int>(SysStringLen(text));
  SysFreeString(text);
  return length;
}

// A table of addresses of the library's own data, each set by a relocation.
SKIN_EXPORT const void* const* WINAPI SkinH_PointerTable(int* count) {
  if (count) *count = sizeof kPointerTable / sizeof kPointerTable[0];
  return kPointerTable;
}

extern "C" BOOL WINAPI SkinLibraryEntry(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) {
    // Only a test unloads the library: leave no hook, subclass or brush pointing into it.
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), PlainExisting, 0);
    for (HBRUSH& brush : g_skin.brushes) {
      if (brush) DeleteObject(brush);
      brush = nullptr;
    }
    g_skin.attached = 0;
  }
  return TRUE;
}

// Where the client lives and how its window is recognised and placed: the fixed texts and
// numbers of client hosting, kept apart from the Windows calls that use them.
#pragma once
#include <cstdint>

#include "support/file_path.h"
#include "support/text.h"

// ClientExeName: "Varneth3内嵌.exe".
const Text& ClientExeName();
// The fragment the client's main window title carries: "Dorvik内嵌".
const Text& ClientTitleFragment();
// DataFolder below a documents folder path: a backslash is added when the path does not
// end in one, then "Varneth3Quelmar".
FilePath DataFolderIn(const FilePath& documentsFolder);
// The program path crash repair starts: documents folder + "/Varneth3Quelmar/Varneth3内嵌.exe".
FilePath ClientProgramPathIn(const FilePath& documentsFolder);

// The window search limit when the caller gives none: a minute. A client that has shown no
// window by then is taken as hung: the main window stops waiting and says so, and
// 崩溃修复 can end it.
inline constexpr int64_t kWindowSearchLimitMs = 60000;

// Window style bits the embedding changes.
inline constexpr uint32_t kStylePopup = 0x80000000u;
inline constexpr uint32_t kStyleChild = 0x40000000u;
inline constexpr uint32_t kStyleCaption = 0x00C00000u;
inline constexpr uint32_t kStyleThickFrame = 0x00040000u;
// The embedded style: WS_POPUP cleared, WS_CHILD set.
inline constexpr uint32_t ChildStyle(uint32_t style) { return (style & ~kStylePopup) | kStyleChild; }
// The style of the owned popup that stands in for a child where a foreign child is never
// drawn: no caption, no sizing frame, no WS_CHILD, WS_POPUP set.
inline constexpr uint32_t BorderlessPopupStyle(uint32_t style) {
  return (style & ~(kStyleChild | kStyleCaption | kStyleThickFrame)) | kStylePopup;
}

struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowPlace&) const = default;
};

// left + width of 外形框: where the client area of the main window begins.
inline constexpr int kShapeRight = 300;
inline constexpr int kEmbeddedWidth = 940, kEmbeddedHeight = 590;
inline constexpr int kDetachedWidth = 940, kDetachedHeight = 630;
// Main window widths beyond kShapeRight.
inline constexpr int kMainWidthEmbedExtra = 942;    // embedding on request, crash repair
inline constexpr int kMainWidthCreateExtra = 946;   // at creation
inline constexpr int kMainWidthDetachedExtra = 2;   // detached

// The embedded client rectangle, in the client area of the main window.
WindowPlace EmbeddedPlace(int shapeRight);
// The detached client rectangle: centred, each coordinate cut toward zero. The size is the
// design's 940 × 630 unless a scaled one is given.
WindowPlace DetachedPlace(int screenWidth, int screenHeight, int width = kDetachedWidth, int height = kDetachedHeight);

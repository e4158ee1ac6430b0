// Showing the client's window inside the main window and giving it back.
#pragma once
#include <windows.h>

#include <optional>

// How a window of another process is shown inside ours.
enum class EmbedPath {
  // It becomes our child window (SetParent). The way on Windows.
  Reparent,
  // It stays top-level as an owned, borderless popup kept exactly over the area the child
  // would cover. Under Wine a foreign child keeps its state and input but is never drawn.
  OwnedPopup,
};

// Whether this process runs under Wine (ntdll exports wine_get_version).
bool RunningUnderWine();
// OwnedPopup under Wine, Reparent elsewhere.
EmbedPath DefaultEmbedPath();

// The window's parent if it is a child window, else 0: for a top-level window GetParent
// names its owner, which is no parent to go back to.
HWND ParentIfChild(HWND window);

// With a parent: embeds child into it, recording the child's former parent and style in
// the window properties "hwndparentold_tmp" and "styleold_tmp"; x and y are in the
// parent's client area. With parent 0: writes the recorded style and parent back, removes
// both properties, and x and y are screen coordinates. Then moves the child to (x, y) with
// the given size, or its current size where none is given.
void EmbedWindow(HWND parent, HWND child, int x, int y, std::optional<int> width = std::nullopt,
                 std::optional<int> height = std::nullopt, EmbedPath path = DefaultEmbedPath());

// The two property names.
extern const wchar_t kOldParentProperty[];
extern const wchar_t kOldStyleProperty[];

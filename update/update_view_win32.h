// What the update path changes in the start window: its button, its display box, and the
// owner of its message boxes. The start window implements it; a worker thread calls it, so
// every call only hands the change to the window's own thread and returns.
#pragma once
#include <windows.h>

#include "support/text.h"

class UpdateView {
 public:
  virtual ~UpdateView() = default;
  virtual void SetButtonCaption(const Text& caption) = 0;
  virtual void SetButtonEnabled(bool enabled) = 0;
  virtual void SetDisplayText(const Text& text) = 0;
  // Owner of the update's message boxes.
  virtual HWND Owner() const = 0;
};

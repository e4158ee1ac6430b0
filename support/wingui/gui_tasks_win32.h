// The one way from a worker thread to the GUI thread: a hidden message-only window to
// which workers post named tasks; the GUI thread runs them in the order posted.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

class GuiTasks {
 public:
  // Created on the GUI thread.
  GuiTasks();
  ~GuiTasks();  // tasks still queued are dropped without running
  GuiTasks(const GuiTasks&) = delete;
  GuiTasks& operator=(const GuiTasks&) = delete;

  // Any thread; returns at once. `name` says what the task is for when one goes wrong.
  void Post(const char* name, std::function<void()> task);
  HWND Handle() const { return window_; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND window_ = nullptr;
};

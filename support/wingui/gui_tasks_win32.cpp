/*
 * Runs functions on the GUI thread for other threads, through a hidden message-only window whose
 * procedure receives each task as a heap-allocated NamedTask carried in a posted message. Post
 * hands ownership of the task to the message queue only when posting succeeds. Proc takes
 * ownership back, runs the task and deletes it. The destructor deletes tasks still in the queue
 * without running them, and it must run on the thread that owns the window, because only that
 * thread can peek its messages.
 */
#include "support/wingui/gui_tasks_win32.h"

#include <memory>

namespace {

constexpr wchar_t kClassName[] = L"QuelmarGuiTasks";
constexpr UINT kRunTask = WM_APP + 1;

struct NamedTask {
  std::string name;
  std::function<void()> run;
};

}  // namespace

GuiTasks::GuiTasks() {
  // The window class is registered once per process, whichever GuiTasks is made first.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                            nullptr);
}

GuiTasks::~GuiTasks() {
  if (!window_) return;
  MSG message;
  while (PeekMessageW(&message, window_, kRunTask, kRunTask, PM_REMOVE)) {
    delete reinterpret_cast<NamedTask*>(message.lParam);
  }
  DestroyWindow(window_);
}

void GuiTasks::Post(const char* name, std::function<void()> task) {
  auto named = std::make_unique<NamedTask>(NamedTask{name, std::move(task)});
  // If the post fails, for example because window_ is null, the unique_ptr deletes the task and it
  // never runs.
  if (PostMessageW(window_, kRunTask, 0, reinterpret_cast<LPARAM>(named.get()))) named.release();
}

LRESULT CALLBACK GuiTasks::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunTask) {
    std::unique_ptr<NamedTask> task(reinterpret_cast<NamedTask*>(lParam));
    if (task->run) task->run();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

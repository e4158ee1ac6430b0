#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <thread>

#include "app/program.h"
#include "app/program_state.h"
#include "app/start_window_win32.h"

namespace {

// Filled when the visit counter arrives; a start costs nothing until then.
void VisitCounterTask() {}

[[noreturn]] void RunMessageLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // WM_QUIT is never posted by this program: it ends through EndProgram only.
  EndProgram(0);
}

}  // namespace

void ProgramStart() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  InitGlobals();
  // ExitCleanup runs from EndProgram, exactly once; nothing else ends the process.
  std::thread(VisitCounterTask).detach();
  OpenStartWindow();
  RunMessageLoop();
}

void EndProgram(uint32_t exitCode) {
  ExitCleanup();
  // Threads of other tasks may still run; the process ends without waiting for them.
  ExitProcess(exitCode);
}

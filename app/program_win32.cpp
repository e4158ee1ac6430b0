#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <thread>

#include "app/program.h"
#include "app/program_state.h"
#include "app/product_wiring_win32.h"
#include "support/tab_order_win32.h"
#include "update/update_settings.h"
#include "update/visit_counter_win32.h"

namespace {

// Counts this start once when the computer is online; nothing waits for it.
void StartVisitCounter() {
  Program().visitCounterStarted = 1;
  try {
    std::thread([url = VisitCounterUrl()] { VisitCounterPing(url, StartConnectedState); }).detach();
  } catch (...) {  // no thread, no count: nothing else depends on it
  }
}

[[noreturn]] void RunMessageLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (HandleTabKey(msg)) continue;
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
  StartVisitCounter();
  OpenStartWindow();
  RunMessageLoop();
}

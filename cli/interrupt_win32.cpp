#include "cli/interrupt.h"

#include <windows.h>

#include <atomic>

namespace {

std::atomic<bool> interrupted{false};
HANDLE handled = nullptr;  // set once the command's last step is done; lives with the process

// Runs on a thread of its own. A console close ends the process when the handler returns,
// so it waits (within the few seconds Windows allows) for the command to finish its
// last step, a restore for instance.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  interrupted = true;
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    if (handled) WaitForSingleObject(handled, 4500);
  }
  return TRUE;
}

}  // namespace

void CatchInterrupts() {
  if (!handled) handled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool Interrupted() { return interrupted; }

void InterruptHandled() {
  if (handled) SetEvent(handled);
}

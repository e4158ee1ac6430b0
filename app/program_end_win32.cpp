#include <windows.h>

#include <atomic>

#include "app/program.h"
#include "app/program_state.h"

// The clean-up runs once, on the first thread that asks; any other thread that asks meanwhile
// waits for the process to end with it, and the same thread asking again ends at once.
void EndProgram(uint32_t exitCode) {
  static std::atomic<DWORD> endingThread{0};
  DWORD expected = 0;
  if (!endingThread.compare_exchange_strong(expected, GetCurrentThreadId())) {
    if (expected == GetCurrentThreadId()) ExitProcess(exitCode);
    for (;;) Sleep(INFINITE);
  }
  ExitCleanup();
  // Threads of other tasks may still run; the process ends without waiting for them.
  ExitProcess(exitCode);
}

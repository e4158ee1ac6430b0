// A one-shot waitable timer and MsgWaitForMultipleObjects: whenever messages arrive they are
// handled and the wait goes on, until the timer fires.
#include <windows.h>

#include "engine/delay.h"
#include "engine/message_pump.h"
#include "support/win32_handles.h"

void DelayWithMessages(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  UniqueHandle timer(CreateWaitableTimerW(nullptr, FALSE, nullptr));
  if (!timer.get()) {
    Sleep(static_cast<DWORD>(milliseconds));
    return;
  }
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10000;  // relative, in 100 ns units
  if (!SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE)) return;
  HANDLE handle = timer.get();
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, 0xFF);
    if (woke == WAIT_OBJECT_0 + 1) {
      ProcessPendingMessages();
      continue;
    }
    break;  // the timer fired (or the wait failed: do not spin)
  }
}

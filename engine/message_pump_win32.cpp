#include <windows.h>

#include "engine/message_pump.h"
#include "support/tab_order_win32.h"

void PumpThreadMessages() {
  // The wide calls, as in the main loop: characters typed meanwhile reach the wide windows
  // as UTF-16, whatever the system's ANSI code page.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (HandleTabKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void ServeSentMessagesBriefly() {
  // Sent messages are delivered inside PeekMessage; the filter leaves posted messages and
  // input queued for the thread's own loop.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_SENDMESSAGE);
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

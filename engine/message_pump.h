// Keeping the windows alive during long loops on the main thread.
//
// Scans, byte conversions and delays call ProcessPendingMessages between steps. The call
// goes to a hook: on Windows the default handles the calling thread's pending window
// messages; natively (and in the command-line tool) there are no windows and the default
// does nothing. The main window may install its own hook; tests install one to act in
// the middle of a scan. Set the hook before scans run, not while one is running.
#pragma once
#include <functional>

using MessagePumpHook = std::function<void()>;

void ProcessPendingMessages();
// An empty hook restores the platform's default.
void SetMessagePumpHook(MessagePumpHook hook);

// The platform's default: on Windows, peeks, translates and dispatches every pending
// message of the calling thread; natively nothing.
void PumpThreadMessages();

// For a thread waiting on another thread that may be sending it a window message (a worker
// setting a label's text): handles such cross-thread sent messages only, and waits a
// moment. Natively it only yields.
void ServeSentMessagesBriefly();

// Another program that holds a hotkey, for the test of a combination that is taken:
//   hotkey_holder.exe MODIFIERS KEY EVENT
// registers the combination (RegisterHotKey, no window), sets the event EVENT.held once
// it holds it (or EVENT.refused when it could not), then waits until EVENT.end is set or
// two minutes pass, and exits (which releases the hotkey).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "support/win32_handles.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const UINT modifiers = static_cast<UINT>(std::strtoul(argv[1], nullptr, 10));
  const UINT key = static_cast<UINT>(std::strtoul(argv[2], nullptr, 10));
  const std::string event = argv[3];
  const bool held = RegisterHotKey(nullptr, 1, modifiers, key) != FALSE;
  const UniqueHandle said(OpenEventA(EVENT_MODIFY_STATE, FALSE, (event + (held ? ".held" : ".refused")).c_str()));
  const UniqueHandle end(OpenEventA(SYNCHRONIZE, FALSE, (event + ".end").c_str()));
  if (!said || !end) return 3;
  SetEvent(said.get());
  WaitForSingleObject(end.get(), 120000);
  return held ? 0 : 1;
}

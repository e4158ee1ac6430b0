// A client that starts and never shows a window, as one that hangs while it loads: the
// window search for it can only end at its limit. It ends by itself after five minutes, so
// that a test that failed to end it leaves nothing behind for long.
#include <windows.h>

int main() {
  Sleep(5 * 60 * 1000);
  return 0;
}

// The start-up visit counter: one GET of the counter address when the computer is online,
// the answer thrown away.
#pragma once
#include "support/text.h"

// Asks InternetGetConnectedState first; unless it answers exactly TRUE no request is made.
// Otherwise reads the resource at `url` and discards it: at most 4 KiB of it, and for at
// most `limitMs` in all (10 s), whatever the counter does. Returns whether a request was made
// (not whether it succeeded). Blocking: meant for a thread of its own. Throws nothing.
bool VisitCounterPing(const Text& url, int limitMs = 10000);

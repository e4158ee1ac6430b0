// The start-up visit counter: one GET of the counter address when the computer is online,
// the answer thrown away.
#pragma once
#include "support/text.h"

// Asks InternetGetConnectedState first; unless it answers exactly TRUE no request is made.
// Otherwise reads the whole resource at `url` and discards it. Returns whether a request
// was made (not whether it succeeded). Blocking: meant for a thread of its own.
bool VisitCounterPing(const Text& url);

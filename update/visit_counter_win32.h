// The start-up visit counter: one GET of the counter address when the computer is online,
// the answer thrown away.
#pragma once
#include <functional>

#include "support/text.h"

// What the system's connectivity check (InternetGetConnectedState) answers, as it returns it.
int SystemConnectedState();

// What the program's start asks before counting: the system's check, or 1 in a test build
// that called AssumeOnlineForTests (a loopback-only test network counts as offline).
int StartConnectedState();
void AssumeOnlineForTests();

// Asks `connectedState` first (the system's check unless another is given); unless it
// answers exactly 1 no request is made. Otherwise reads the resource at `url` and discards
// it: at most 4 KiB of it, and for at most `limitMs` in all (10 s), whatever the counter
// does. Returns whether a request was made (not whether it succeeded). Blocking: meant for a
// thread of its own. Throws nothing.
bool VisitCounterPing(const Text& url, const std::function<int()>& connectedState = SystemConnectedState,
                      int limitMs = 10000);

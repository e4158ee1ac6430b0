// The start-up visit counter: one GET of the counter address when the computer is online,
// the answer thrown away.
#pragma once
#include <functional>

#include "support/text.h"

// What the system's connectivity check (InternetGetConnectedState) answers, as it returns it.
int SystemConnectedState();

// Asks `connectedState` first (the system's check unless another is given); unless it
// answers exactly 1 no request is made. Otherwise reads the whole resource at `url` and
// discards it. Returns whether a request was made (not whether it succeeded). Blocking:
// meant for a thread of its own.
bool VisitCounterPing(const Text& url, const std::function<int()>& connectedState = SystemConnectedState);

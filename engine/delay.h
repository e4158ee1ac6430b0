// DelayWithMessages: returns after the given number of milliseconds and meanwhile keeps
// handling the calling thread's window messages (natively there are none to handle).
#pragma once

void DelayWithMessages(int milliseconds);

/*
 * The native defaults for a platform with no window messages to handle.
 */
#include <thread>

#include "engine/message_pump.h"

void PumpThreadMessages() {}

void ServeSentMessagesBriefly() { std::this_thread::yield(); }

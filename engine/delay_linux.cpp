/*
 * Waits the given milliseconds by sleeping; zero or negative returns at once.
 */
#include <chrono>
#include <thread>

#include "engine/delay.h"

void DelayWithMessages(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

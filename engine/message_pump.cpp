/*
 * Sends ProcessPendingMessages to the installed hook, or to PumpThreadMessages while no hook is
 * set.
 */
#include "engine/message_pump.h"

namespace {
// A function-local static, built on its first call.
MessagePumpHook& Hook() {
  static MessagePumpHook hook;
  return hook;
}
}  // namespace

void ProcessPendingMessages() {
  const MessagePumpHook& hook = Hook();
  if (hook) {
    hook();
  } else {
    PumpThreadMessages();
  }
}

void SetMessagePumpHook(MessagePumpHook hook) { Hook() = std::move(hook); }

// Ctrl-C (and, under Windows, a console being closed) as a request to stop: a command that
// runs until stopped checks Interrupted() between its steps and then ends normally.
#pragma once

// Starts catching the interrupts.
void CatchInterrupts();
bool Interrupted();
// The command has finished its last step: a console close that waits for it may go on.
void InterruptHandled();

// Begins a new client generation and discards the restore state of the main window and of
// the custom modification window:
// the recorded addresses no longer describe the client's memory, and neither window may
// write them into the new client. Sits above both modifiers, so neither calls the other.
#pragma once

void DiscardRestoreState();

/*
 * Begins a new client generation first, then drops the restore state of whichever of the main and
 * custom modifiers exists.
 */
#include "engine/restore_discard.h"

#include "engine/client_generation.h"
#include "engine/custom_modification.h"
#include "engine/feature_application.h"

void DiscardRestoreState() {
  BeginClientGeneration();
  if (MainModifier* main = TheMainModifier()) main->DiscardRestoreState();
  if (CustomModifier* custom = TheCustomModifier()) custom->DiscardRestoreState();
}

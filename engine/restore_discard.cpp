#include "engine/restore_discard.h"

#include "engine/custom_modification.h"
#include "engine/feature_application.h"

void DiscardRestoreState() {
  if (MainModifier* main = TheMainModifier()) main->DiscardRestoreState();
  if (CustomModifier* custom = TheCustomModifier()) custom->DiscardRestoreState();
}

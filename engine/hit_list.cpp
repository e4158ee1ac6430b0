/*
 * Decides whether a hit list may be used now, and empties a list while also releasing its memory.
 */
#include "engine/hit_list.h"

bool HitList::BelongsTo(const ProcessIdentity& other, uint64_t currentGeneration) const {
  return process.id != 0 && process == other && generation == currentGeneration;
}

void HitList::Clear() {
  addresses.clear();
  addresses.shrink_to_fit();
  previous.clear();
  previous.shrink_to_fit();
}

// KeptPlaces: what a favourite kept on has written into one process over all its passes.
//
// A kept favourite is applied again every few seconds; each pass writes where the game has
// put the search value back (or anew). The places of every pass are gathered here, each
// address once per pair, with the bytes it held before this program's first write there,
// so that turning the favourite off puts back exactly those, and only where the memory
// still holds what was written.
#pragma once
#include <array>
#include <optional>
#include <set>

#include "catalogue/feature_row.h"
#include "engine/address_list.h"
#include "engine/process_memory.h"

class KeptPlaces {
 public:
  // Takes the places one pass wrote for pair k (1 … 5). Places found in another process
  // than the earlier ones replace those: the process they belonged to is gone.
  void Merge(int k, const AddressList& pass);
  // Writes the original bytes back (pair 5 first, as the writes are undone) and forgets
  // every place.
  RestoreTally Restore(ProcessMemory& engine, const ProcessIdentity& target);
  size_t Count() const;
  const std::optional<ProcessIdentity>& Process() const { return process_; }
  void Clear();

 private:
  std::optional<ProcessIdentity> process_;
  std::array<AddressList, FeatureRow::kPairs> lists_;
  std::array<std::set<uint64_t>, FeatureRow::kPairs> seen_;
};

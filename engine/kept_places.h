// KeptPlaces: what a favourite kept on has written into one process over all its passes.
//
// A kept favourite is applied again every few seconds; each pass writes where the game has
// put the search value back (or anew). The places of every pass are gathered here, each
// address once per pair, with the bytes it held just before this program's write there, so
// that turning the favourite off puts back exactly those, and only where the memory still
// holds what was written. Before each pass the places that no longer hold what was written
// (the game wrote its own value there) are dropped: where the pass writes such a place again,
// its record is the game's latest bytes, and a place the game has taken over is never
// written back with bytes from before.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/feature_row.h"
#include "engine/address_list.h"
#include "engine/process_access.h"
#include "engine/process_memory.h"

class KeptPlaces {
 public:
  // Takes the places one pass recorded for pair k (1 … 5); a place already held keeps its
  // record (it still held what was written when the pass began, so the pass wrote over its
  // own bytes). Places found in another process or client generation than the earlier ones
  // replace those: the memory they described is gone.
  void Merge(int k, const AddressList& pass);
  // Forgets the places whose memory no longer holds what was written there.
  void DropChanged(ProcessAccess& process);
  // Writes the original bytes back (pair 5 first, as the writes are undone) and forgets
  // every place.
  RestoreTally Restore(ProcessMemory& engine, const ProcessIdentity& target);
  size_t Count() const;
  const std::optional<ProcessIdentity>& Process() const { return process_; }
  void Clear();

 private:
  // What a write put at a place and the bytes it replaced as far as the search reaches;
  // shared by the places of a run.
  struct Record {
    std::string written;
    std::string original;
  };
  struct Place {
    uint32_t record = 0;
    std::string tail;  // the place's own bytes past the search, where the replacement is longer
  };
  uint32_t RecordOf(const std::string& written, const std::string& original);
  // The list a restore of pair k writes back.
  AddressList ListOf(int k) const;

  std::optional<ProcessIdentity> process_;
  std::optional<uint64_t> generation_;
  std::vector<Record> records_;
  std::array<std::map<uint64_t, Place>, FeatureRow::kPairs> places_;
};

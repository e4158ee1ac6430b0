/*
 * Gathers, per pair, each address a kept favourite wrote, sharing identical written and original
 * byte pairs through one record table. Merge adds a pass's places, DropChanged forgets places that
 * no longer hold their written bytes, ListOf rebuilds one AddressList per pair grouped by record,
 * and Restore undoes the pairs from 5 down and then clears everything.
 */
#include "engine/kept_places.h"

void KeptPlaces::Clear() {
  process_.reset();
  generation_.reset();
  records_.clear();
  for (std::map<uint64_t, Place>& places : places_) places.clear();
}

uint32_t KeptPlaces::RecordOf(const std::string& written, const std::string& original) {
  // A linear search keeps one record per distinct pair. Records are removed only by Clear, so the
  // indices stored in places stay valid.
  for (size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].written == written && records_[i].original == original) return static_cast<uint32_t>(i);
  }
  records_.push_back({written, original});
  return static_cast<uint32_t>(records_.size() - 1);
}

void KeptPlaces::Merge(int k, const AddressList& pass) {
  if (k < 1 || k > FeatureRow::kPairs || !pass.Process()) return;
  // A pass from another process or generation throws away every pair's places and all records, not
  // only pair k's.
  if ((process_ && *process_ != *pass.Process()) || (generation_ && generation_ != pass.Generation())) Clear();
  process_ = *pass.Process();
  generation_ = pass.Generation();
  std::map<uint64_t, Place>& places = places_[k - 1];
  const std::vector<uintptr_t>& addresses = pass.Addresses();
  for (const AddressList::WrittenRun& run : pass.Written()) {
    const uint32_t record = RecordOf(run.written, run.original);
    for (size_t i = 0; i < run.count && run.first + i < addresses.size(); ++i) {
      // try_emplace leaves an address already held untouched, so its first record stays. Each
      // place takes its own slice of run.tails: with tailLength 4, place 2 takes bytes 8 to 11.
      places.try_emplace(addresses[run.first + i], Place{record, run.tails.substr(i * run.tailLength, run.tailLength)});
    }
  }
}

void KeptPlaces::DropChanged(ProcessAccess& process) {
  if (!process_ || process.Identity() != *process_) return;
  for (std::map<uint64_t, Place>& places : places_) {
    for (uint32_t record = 0; record < records_.size(); ++record) {
      std::vector<uint64_t> at;  // ascending, as the map is
      for (const auto& [address, place] : places) {
        if (place.record == record) at.push_back(address);
      }
      if (at.empty()) continue;
      // All the places that share a record are checked in one call against that record's written
      // bytes.
      const std::vector<bool> holds = StillHolds(process, at, records_[record].written);
      for (size_t i = 0; i < at.size(); ++i) {
        if (!holds[i]) places.erase(at[i]);
      }
    }
  }
}

AddressList KeptPlaces::ListOf(int k) const {
  AddressList list;
  const std::map<uint64_t, Place>& places = places_[k - 1];
  for (uint32_t record = 0; record < records_.size(); ++record) {
    const size_t first = list.Count();
    std::string tails;
    for (const auto& [address, place] : places) {
      if (place.record != record) continue;
      list.Append(address);
      tails += place.tail;
    }
    list.NoteWrittenAt(first, list.Count() - first, records_[record].written, records_[record].original,
                       std::move(tails));
  }
  if (process_ && !list.Empty()) list.NoteFoundIn(*process_, generation_.value_or(0));
  return list;
}

RestoreTally KeptPlaces::Restore(ProcessMemory& engine, const ProcessIdentity& target) {
  RestoreTally tally;
  for (int k = FeatureRow::kPairs; k >= 1; --k) {
    if (places_[k - 1].empty()) continue;
    AddressList list = ListOf(k);
    tally += engine.RestoreOriginals(target, list);
  }
  Clear();
  return tally;
}

size_t KeptPlaces::Count() const {
  size_t n = 0;
  for (const std::map<uint64_t, Place>& places : places_) n += places.size();
  return n;
}

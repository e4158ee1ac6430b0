#include "engine/kept_places.h"

void KeptPlaces::Clear() {
  process_.reset();
  for (AddressList& list : lists_) list.Clear();
  for (std::set<uint64_t>& seen : seen_) seen.clear();
}

void KeptPlaces::Merge(int k, const AddressList& pass) {
  if (k < 1 || k > FeatureRow::kPairs || !pass.Process()) return;
  if (process_ && *process_ != *pass.Process()) Clear();
  process_ = *pass.Process();
  AddressList& list = lists_[k - 1];
  std::set<uint64_t>& seen = seen_[k - 1];
  const std::vector<uintptr_t>& addresses = pass.Addresses();
  for (const AddressList::WrittenRun& run : pass.Written()) {
    size_t added = 0;
    std::string tails;
    for (size_t i = 0; i < run.count && run.first + i < addresses.size(); ++i) {
      // Written again after the game put the value back: the earliest record knows the
      // bytes from before any write of this program.
      if (!seen.insert(addresses[run.first + i]).second) continue;
      list.Append(addresses[run.first + i]);
      tails += run.tails.substr(i * run.tailLength, run.tailLength);
      ++added;
    }
    if (added == 0) continue;
    list.NoteFoundIn(*process_);
    list.NoteWritten(added, run.written, run.original, std::move(tails));
  }
}

RestoreTally KeptPlaces::Restore(ProcessMemory& engine, const ProcessIdentity& target) {
  RestoreTally tally;
  for (int k = FeatureRow::kPairs; k >= 1; --k) {
    if (lists_[k - 1].Empty()) continue;
    tally += engine.RestoreOriginals(target, lists_[k - 1]);
  }
  Clear();
  return tally;
}

size_t KeptPlaces::Count() const {
  size_t n = 0;
  for (const AddressList& list : lists_) n += list.Count();
  return n;
}

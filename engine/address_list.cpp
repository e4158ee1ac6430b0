/*
 * Turns addresses into a list's decimal texts and back, and keeps each list's bookkeeping. That
 * bookkeeping is the process and client generation its entries came from, and the runs of entries
 * a search-and-replace wrote, so those can later be restored. NoteFoundIn narrows the recorded
 * process and generation as entries from further searches arrive. BelongsTo checks both against
 * the target process and the current generation.
 */
#include "engine/address_list.h"

#include <limits>
#include <string>

#include "engine/client_generation.h"
#include "engine/number_text.h"

Text AddressToText(uint64_t address) {
  if (address <= std::numeric_limits<uint32_t>::max()) {
    // For example 0x80000000 gives "-2147483648", while 0x100000000 gives "4294967296".
    return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(address)));
  }
  return std::to_string(static_cast<int64_t>(address));
}

uint64_t AddressFromText(std::string_view text) {
  const int64_t value = ReadDecimalInt64(text);
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
    // So "-2147483648" comes back as 0x80000000, the same 32 bits it was shown from.
    return static_cast<uint32_t>(static_cast<int32_t>(value));
  }
  return static_cast<uint64_t>(value);
}

std::vector<Text> AddressList::Texts() const {
  std::vector<Text> texts;
  texts.reserve(addresses_.size());
  for (const uintptr_t address : addresses_) texts.push_back(AddressToText(address));
  return texts;
}

void AddressList::Clear() {
  addresses_.clear();
  addresses_.shrink_to_fit();  // a broad search's megabytes go back at once
  // The process and generation are forgotten with the entries; the tag is kept.
  process_.reset();
  generation_.reset();
  written_.clear();
}

void AddressList::NoteWritten(size_t count, std::string written, std::string original, std::string tails) {
  if (count > addresses_.size()) return;
  NoteWrittenAt(addresses_.size() - count, count, std::move(written), std::move(original), std::move(tails));
}

void AddressList::NoteWrittenAt(size_t first, size_t count, std::string written, std::string original,
                                std::string tails) {
  // The check is written as count > size - first so that first + count can never overflow.
  if (count == 0 || first > addresses_.size() || count > addresses_.size() - first) return;
  WrittenRun run;
  run.first = first;
  run.count = count;
  // With 6 bytes written over a 4-byte search, tailLength is 2 and tails must hold 2 × count
  // bytes. With the written bytes shorter, there is no tail and original is cut to their length.
  run.tailLength = written.size() > original.size() ? written.size() - original.size() : 0;
  if (original.size() > written.size()) original.resize(written.size());
  run.written = std::move(written);
  run.original = std::move(original);
  run.tails = std::move(tails);
  // Without its tails an entry's earlier bytes are unknown: the run restores nothing.
  if (run.tails.size() != run.tailLength * count) return;
  written_.push_back(std::move(run));
}

void AddressList::NoteFoundIn(const ProcessIdentity& process, uint64_t generation) {
  if (!process_) {
    process_ = process;
  } else if (*process_ != process) {
    process_ = ProcessIdentity{};  // no single process: matches none that can be opened
  }
  if (!generation_) {
    generation_ = generation;
  } else if (*generation_ != generation) {
    generation_ = 0;  // no single generation: none lasts
  }
}

void AddressList::NoteFoundIn(const ProcessIdentity& process) { NoteFoundIn(process, ClientGeneration()); }

bool AddressList::BelongsTo(const ProcessIdentity& process) const {
  return (!process_ || *process_ == process) && (!generation_ || *generation_ == ClientGeneration());
}

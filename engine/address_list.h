// AddressList: a window's invisible list of addresses found by a scan.
//
// The addresses are kept as numbers the width of this program's pointers (a broad search
// fills a list with up to a million of them). Where an address is shown or typed it is the
// decimal form of the address read as a signed 32-bit integer, so an address at or above
// 0x80000000 is a negative text and turns back into the same 32 bits; only an address that
// does not fit 32 bits (a 64-bit process, native build) is written as its full signed
// 64-bit value. A list may carry a tag (the search text that filled it) and the process its
// addresses were found in.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/process_access.h"
#include "support/text.h"

Text AddressToText(uint64_t address);
// The integer reading of an entry (full-width forms accepted, no number gives 0) as an
// address; a value in the signed 32-bit range is a 32-bit address.
uint64_t AddressFromText(std::string_view text);

class AddressList {
 public:
  AddressList() = default;
  explicit AddressList(Text tag) : tag_(std::move(tag)) {}

  const Text& Tag() const { return tag_; }
  void SetTag(Text tag) { tag_ = std::move(tag); }

  // An address above this program's own address space cannot come from a process it can
  // scan; it is kept as its low bits.
  void Append(uint64_t address) { addresses_.push_back(static_cast<uintptr_t>(address)); }
  void AppendText(std::string_view entry) { Append(AddressFromText(entry)); }
  const std::vector<uintptr_t>& Addresses() const { return addresses_; }
  std::vector<Text> Texts() const;  // every entry as its decimal text
  size_t Count() const { return addresses_.size(); }
  bool Empty() const { return addresses_.empty(); }
  // Empties the list and forgets its process.
  void Clear();

  // The process whose memory the entries describe: nothing while only addresses given by
  // hand are in the list. Entries found in two different processes leave no process that
  // they all belong to, and such a list is written back nowhere.
  const std::optional<ProcessIdentity>& Process() const { return process_; }
  // The client generation (client_generation.h) the entries were found in, noted with their
  // process; entries of two generations leave none (0), and such a list is written nowhere.
  const std::optional<uint64_t>& Generation() const { return generation_; }
  void NoteFoundIn(const ProcessIdentity& process, uint64_t generation);
  void NoteFoundIn(const ProcessIdentity& process);  // in the current generation
  // Whether the list may be written into `process` now: found there (or given by hand), in
  // the client generation that lasts.
  bool BelongsTo(const ProcessIdentity& process) const;

  // What a search and replace wrote at a run of the entries: the bytes written and the
  // bytes they replaced, so that a restore puts back exactly those, and only where the
  // memory still holds what was written. The bytes replaced are the search bytes (as far as
  // the written ones reach) followed, where the replacement is longer than the search, by
  // each entry's own bytes read before the write (`tails`, tailLength bytes per entry).
  struct WrittenRun {
    size_t first = 0;  // entries [first, first + count)
    size_t count = 0;
    std::string written;
    std::string original;  // common to every entry of the run
    size_t tailLength = 0;
    std::string tails;
    // The bytes entry `first + i` held before the write.
    std::string OriginalAt(size_t i) const { return original + tails.substr(i * tailLength, tailLength); }
  };
  // Records that the `count` entries last appended got `written` in place of `original`
  // (+ their tails).
  void NoteWritten(size_t count, std::string written, std::string original, std::string tails);
  // The same for the `count` entries from `first` on.
  void NoteWrittenAt(size_t first, size_t count, std::string written, std::string original, std::string tails);
  const std::vector<WrittenRun>& Written() const { return written_; }

 private:
  Text tag_;
  std::vector<uintptr_t> addresses_;
  std::optional<ProcessIdentity> process_;
  std::optional<uint64_t> generation_;
  std::vector<WrittenRun> written_;
};

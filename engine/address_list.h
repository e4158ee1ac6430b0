// AddressList: a window's invisible list of addresses found by a scan, kept as texts.
//
// Each entry is the decimal form of an address read as a signed 32-bit integer, so an
// address at or above 0x80000000 is a negative text and turns back into the same 32 bits.
// Only an address that does not fit 32 bits (a 64-bit process, native build) is written
// as its full signed 64-bit value. A list may carry a tag: the search text that filled it.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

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

  void Append(uint64_t address) { entries_.push_back(AddressToText(address)); }
  void AppendText(Text entry) { entries_.push_back(std::move(entry)); }
  const std::vector<Text>& Entries() const { return entries_; }
  size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  void Clear() { entries_.clear(); }

 private:
  Text tag_;
  std::vector<Text> entries_;
};

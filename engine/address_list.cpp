#include "engine/address_list.h"

#include <limits>
#include <string>

#include "engine/number_text.h"

Text AddressToText(uint64_t address) {
  if (address <= std::numeric_limits<uint32_t>::max()) {
    return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(address)));
  }
  return std::to_string(static_cast<int64_t>(address));
}

uint64_t AddressFromText(std::string_view text) {
  const int64_t value = ReadDecimalInt64(text);
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
    return static_cast<uint32_t>(static_cast<int32_t>(value));
  }
  return static_cast<uint64_t>(value);
}

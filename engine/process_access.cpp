#include "engine/process_access.h"

void RegionSource::ReadPieces(const uint64_t* addresses, size_t count, size_t width, char* out,
                              std::vector<bool>& readable) {
  readable.assign(count, false);
  for (size_t i = 0; i < count; ++i) readable[i] = Read(addresses[i], out + i * width, width);
}

std::optional<uint32_t> ProcessIdFromText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > MaxProcessId()) return std::nullopt;  // also keeps the sum from overflowing
  }
  if (value == 0) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::unique_ptr<ProcessAccess> OpenProcessAccess(const ProcessIdentity& identity) {
  if (identity.id == 0) return OpenProcessAccess(0u);
  std::unique_ptr<ProcessAccess> access = OpenProcessAccess(identity.id);
  if (access->Identity() == identity) return access;
  return OpenProcessAccess(0u);
}

ProcessIdentity IdentifyProcess(uint32_t processId) {
  if (processId == 0) return {};
  return OpenProcessAccess(processId)->Identity();
}

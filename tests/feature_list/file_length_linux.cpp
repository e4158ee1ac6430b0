/*
 * Sets and reads lengths through the std::filesystem error_code overloads, so a failure returns
 * false or UINT64_MAX instead of throwing.
 */
#include "tests/feature_list/file_length.h"

#include <system_error>

bool SetFileLength(const std::filesystem::path& path, std::uint64_t size) {
  std::error_code error;
  std::filesystem::resize_file(path, size, error);
  return !error;
}

std::uint64_t FileLength(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? UINT64_MAX : static_cast<std::uint64_t>(size);
}

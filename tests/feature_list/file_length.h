// The length of a test's file, set and read also past 2 GiB in a 32-bit program, where the
// runtime's std::filesystem gives up ("File too large").
#pragma once
#include <cstdint>
#include <filesystem>

// Makes `path` exactly `size` bytes long (the new part reads as zeros); false on failure.
bool SetFileLength(const std::filesystem::path& path, std::uint64_t size);
// The file's length; UINT64_MAX when it cannot be read.
std::uint64_t FileLength(const std::filesystem::path& path);

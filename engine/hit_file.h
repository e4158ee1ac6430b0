// A narrowing search's hits as a file of the command-line tool, so that one search can be
// narrowed by the next run. The file names the process (id and start time) and holds the
// kind, width, addresses and previous values, under a checksum:
//   "QLHITS01" | u32 process id | u64 start time | u32 kind | u32 width | u64 count |
//   count × u64 address | count × width bytes | u32 checksum (FNV-1a of all before it)
// all little-endian. The client generation is not kept: it only lives inside one program.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "engine/hit_list.h"

std::string HitsToFile(const HitList& hits);
// The hits of a file's bytes (generation 0), or nothing with the reason in `why`: not a
// hits file, truncated, counts that do not add up to its size, a checksum that does not
// hold, addresses out of order.
std::optional<HitList> HitsFromFile(std::string_view bytes, std::string* why);

// The start window button's caption while a package downloads, and the stem of a package's
// file name by which it is recognised after extraction.
#pragma once
#include <cstdint>

#include "support/text.h"

// `prefix` followed by the share received in percent, rounded half-up to two decimals and
// printed like "%.13g", and the full-width "％": "初始化：37.5％". A received count above the
// size shows 100. When the server announced no size (packageSize <= 0) there is no share:
// the caption shows the kilobytes received so far instead, "初始化：1536KB".
Text ProgressCaption(const Text& prefix, int64_t received, int32_t packageSize);

// The file name of `path` (after the last '\', '/' or ':') without its extension, the way
// the shell's PathFindFileName and PathFindExtension see them: the extension starts at the
// last '.' of the name and a space or '\' after a '.' means there is none, so "a.b.zip"
// gives "a.b" and ".zip" gives "". A path ending in '\' gives "". GBK aware: a trail byte
// 0x5C is no separator.
Text FileStem(const Text& path);

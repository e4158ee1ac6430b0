// Extraction of a downloaded package into a folder, with percent progress.
//
// Safe form: every entry name is checked before anything is written, and the whole archive
// is refused when one name could land outside the folder (absolute, a drive, ':' anywhere,
// a ".." component) or when the archive declares more entries or bytes than the limits
// allow. An entry that inflates to more than its declared size stops the extraction and its
// partial file is removed.
#pragma once
#include <cstdint>
#include <functional>

#include "support/text.h"

enum class ExtractOutcome { Done, CannotOpen, UnsafeEntry, TooLarge, WriteFailed };

struct ExtractLimits {
  uint64_t maxTotalBytes = 512ull << 20;  // sum of the declared uncompressed sizes
  uint32_t maxEntries = 10000;
};

// Extracts `zipPath` into `folder` (GBK paths; the folder is created when missing). Entry
// names are UTF-8 when the entry's general-purpose flag bit 11 is set and GBK otherwise.
// Directory entries are created, file entries written to their relative path (replacing a
// file of the same name, parent folders created) with their attributes reset to normal.
//
// `progress` (may be empty) gets done × 100 / total after each entry but the last, then
// exactly one 100 when the extraction ends with Done or WriteFailed (an entry that cannot
// be written or read stops the extraction there). CannotOpen, UnsafeEntry and TooLarge
// report no 100; the first two write nothing, nor does TooLarge found from the declared
// sizes.
ExtractOutcome ExtractZip(const Text& zipPath, const Text& folder, const std::function<void(int percent)>& progress,
                          const ExtractLimits& limits = {});

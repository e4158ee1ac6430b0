// Extraction of a downloaded package into a folder, all or nothing, with percent progress.
//
// Every entry name, the compression methods and the declared sizes are checked before
// anything is written, and the whole archive is refused when one name could land outside
// the folder or name something that is no plain file there (absolute, a drive, ':' anywhere,
// a ".." component, control characters, < > " | ? *, a component ending in a dot or a
// space, a device name such as CON or COM1) or take the name of one of the data folder's own
// files or working folders (data_folder_names.h), when an entry is encrypted or packed with a
// method other than stored or deflated, or when the archive declares more entries or bytes
// than the limits allow.
//
// The entries are then written into a fresh temporary folder inside the target folder and
// each is checked (its size and CRC). Only when every entry is whole are they moved into
// place, each replacing its old version; a move that fails puts every file moved so far
// back. Any failure removes the temporary folder and leaves the target folder as it was.
#pragma once
#include <cstdint>
#include <functional>

#include "support/text.h"

enum class ExtractOutcome { Done, CannotOpen, UnsafeEntry, Unsupported, TooLarge, WriteFailed, Stopped };

struct ExtractLimits {
  uint64_t maxTotalBytes = 512ull << 20;  // sum of the declared uncompressed sizes
  uint32_t maxEntries = 10000;
};

struct ExtractControl {
  // Gets done × 100 / total after each entry written into the temporary folder but the
  // last, and exactly one 100 once every entry stands in its place (Done only).
  std::function<void(int percent)> progress;
  // Asked between blocks; true stops the extraction (Stopped) and cleans up.
  std::function<bool()> stopRequested;
  ExtractLimits limits;
};

// Extracts `zipPath` into `folder` (GBK paths; the folder is created when missing). Entry
// names are UTF-8 when the entry's general-purpose flag bit 11 is set and GBK otherwise.
// Folder entries are created, file entries end up at their relative path (parent folders
// created) with their attributes reset to normal.
ExtractOutcome ExtractZip(const Text& zipPath, const Text& folder, const ExtractControl& control = {});
// The same over an archive file the caller has opened for reading and keeps open (a HANDLE
// on Windows, a FILE* natively), so that the bytes extracted are the bytes the caller read.
ExtractOutcome ExtractZipFrom(void* openFile, const Text& folder, const ExtractControl& control = {});

// Whether an entry name (already decoded) may be extracted below a folder.
bool IsSafeEntryName(const std::u16string& name);

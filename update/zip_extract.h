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
// each is checked (its size and CRC) and flushed to the disk. Only when every entry is whole
// are they moved into place, each replacing its old version, every rename written through; a
// journal of the moves reaches the disk before the first of them (extract_journal.h). A move
// that fails puts every file moved so far back; an extraction that ended halfway (a power cut)
// is put back by the next extraction or RecoverInterruptedExtraction. Any failure leaves the
// target folder as it was and removes the temporary folder, unless an old file could not be
// put back: then the temporary folder stays with the old files in it (KeptOldFiles).
//
// One extraction at a time works in a folder: it holds the folder's lock file
// (kExtractLockName) from before it looks at the folder until it is done.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "support/file_path.h"
#include "support/text.h"

enum class ExtractOutcome {
  Done,
  CannotOpen,
  UnsafeEntry,
  Unsupported,
  TooLarge,
  WriteFailed,
  Stopped,
  Busy,          // another extraction held the folder's lock for the whole wait
  KeptOldFiles,  // an old file could not be put back: it waits in the folder named in keptFolder
};

struct ExtractLimits {
  uint64_t maxTotalBytes = 512ull << 20;  // sum of the declared uncompressed sizes
  uint32_t maxEntries = 10000;
  int lockWaitMs = 60000;  // how long another extraction of the folder is waited for
};

struct ExtractControl {
  // Gets done × 100 / total after each entry written into the temporary folder but the
  // last, and exactly one 100 once every entry stands in its place (Done only).
  std::function<void(int percent)> progress;
  // Asked between blocks; true stops the extraction (Stopped) and cleans up.
  std::function<bool()> stopRequested;
  ExtractLimits limits;
  // Gets the temporary folder kept with old files in it (KeptOldFiles).
  std::u16string* keptFolder = nullptr;
  // For tests: asked with the number of steps into place done (folders made, files renamed,
  // the journal marked done), from 0 before the first; true ends the extraction there as a
  // power cut would, with nothing put back or removed (Stopped).
  std::function<bool(size_t steps)> cutAfterStep;
};

// Extracts `zipPath` into `folder` (the folder is created when missing). Entry names are
// UTF-8 when the entry's general-purpose flag bit 11 is set and GBK otherwise. Folder entries
// are created, file entries end up at their relative path (parent folders created) with
// their attributes reset to normal.
ExtractOutcome ExtractZip(const std::u16string& zipPath, const std::u16string& folder,
                          const ExtractControl& control = {});
ExtractOutcome ExtractZip(const FilePath& zipPath, const FilePath& folder, const ExtractControl& control = {});
// The same over an archive file the caller has opened for reading and keeps open (a HANDLE
// on Windows, a FILE* natively), so that the bytes extracted are the bytes the caller read.
ExtractOutcome ExtractZipFrom(void* openFile, const std::u16string& folder, const ExtractControl& control = {});
ExtractOutcome ExtractZipFrom(void* openFile, const FilePath& folder, const ExtractControl& control = {});

// Hands the content of the file that extracting the archive would leave at `name` directly
// in the folder (names compared as Windows compares them; of two such entries the last) to
// `sink`, block by block, from an archive the caller has opened for reading and keeps open.
// True only when the archive would be extracted, holds that file, and all of it came out
// whole (its size and CRC as declared) with `sink` taking every block.
bool ReadZipEntryFrom(void* openFile, const std::u16string& name,
                      const std::function<bool(const unsigned char* data, size_t size)>& sink);

enum class RecoveryOutcome {
  Done,          // nothing was left, or every leftover is dealt with
  Busy,          // an extraction runs in the folder now: its files are its own
  KeptOldFiles,  // old files that could not be put back wait in the folder named in keptFolder
};
// At a start: puts the folder back as it was before an extraction that ended halfway (a
// power cut, a crash), or keeps the new files where that extraction had finished its moves,
// and removes its temporary folder.
RecoveryOutcome RecoverInterruptedExtraction(const std::u16string& folder, std::u16string* keptFolder = nullptr);

// Whether an entry name (already decoded) may be extracted below a folder.
bool IsSafeEntryName(const std::u16string& name);

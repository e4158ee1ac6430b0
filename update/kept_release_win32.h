// The highest bulletin release number this installation has accepted, kept in a small file
// of its own in DataFolder, so that an older signed bulletin served again cannot roll the
// program or the client back.
//
// It fails closed: a kept file that is there but cannot be read or holds no number, or a new
// number that cannot be written, refuses the bulletin rather than take the kept number as 0.
#pragma once
#include <cstdint>

#include "support/file_path.h"
#include "support/text.h"

// The file's name in DataFolder.
Text KeptReleaseFileName();

struct KeptRelease {
  enum class State {
    kMissing,     // no file yet: nothing accepted before, the number is 0
    kNumber,      // the file holds `number`
    kUnreadable,  // the file is there but cannot be opened or read (`error` says why)
    kNotANumber,  // the file holds something else than 1 to 18 decimal digits
  };
  State state = State::kMissing;
  uint64_t number = 0;
  unsigned long error = 0;  // the system's error number for kUnreadable
};

// What `path` holds.
KeptRelease ReadKeptRelease(const FilePath& path);
// Replaces the kept number: written aside, then moved over the old file, so that the file
// always holds one whole number. False with the system's error number in `error`.
bool WriteKeptRelease(const FilePath& path, uint64_t number, unsigned long* error = nullptr);

enum class ReleaseVerdict {
  kAccepted,     // not below the kept number, which now holds it
  kOlder,        // below the kept number: a replay
  kLockBusy,     // another copy of the program kept the file's lock too long
  kUnreadable,   // the kept file cannot be read
  kNotANumber,   // the kept file holds no number
  kWriteFailed,  // the new number could not be kept
};

struct ReleaseDecision {
  ReleaseVerdict verdict = ReleaseVerdict::kAccepted;
  unsigned long error = 0;  // the system's error number, where one caused the verdict
};

// Decides a signed bulletin's release number against the kept one in `path`, holding the
// file's lock from the read to the write, so that two copies of the program never lower it:
// the number kept afterwards is the larger of the two. The lock is the file `path` + ".lock",
// opened without sharing and deleted on close; it is waited for up to 3 s.
ReleaseDecision AcceptRelease(const FilePath& path, uint64_t number);

// The highest bulletin release number this installation has accepted, kept in a small file
// of its own in DataFolder, so that an older signed bulletin served again cannot roll the
// program or the client back.
#pragma once
#include <cstdint>

#include "support/text.h"

// The file's name in DataFolder.
Text KeptReleaseFileName();
// The number kept in `path`; 0 when the file is missing or holds no number.
uint64_t ReadKeptRelease(const Text& path);
// Replaces the kept number: written aside, then moved over the old file, so that the file
// always holds one whole number.
bool WriteKeptRelease(const Text& path, uint64_t number);

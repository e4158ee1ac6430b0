// Whole files of the command-line tool's own (the hits file): read at once, and replaced by
// writing PATH.tmp and renaming it over PATH, so an interrupted run leaves the old file whole.
#pragma once
#include <string>
#include <string_view>

#include "support/file_path.h"

bool ReadFileBytes(const FilePath& path, std::string* bytes);
bool ReplaceFileBytes(const FilePath& path, std::string_view bytes);

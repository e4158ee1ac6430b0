// The FileVersion text of a program's version resource.
#pragma once
#include "support/file_path.h"
#include "support/text.h"

// Taken from the string table of the first language and code page that the resource's
// translation table lists, or of 040904E4 when there is no table. Empty when the file is
// missing or has no version resource.
Text FileVersionText(const FilePath& path);

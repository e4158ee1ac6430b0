// The names the program itself keeps in the data folder. A package is extracted into that
// folder, so none of its entries may take one of these names: it would replace the
// favourites, the marker or the kept release number, or the files of a running extraction.
#pragma once
#include <string>
#include <vector>

// The folder an extraction works in is this prefix and a number.
extern const char16_t kExtractFolderPrefix[];
// The file that keeps two extractions (two copies of the program) out of one folder.
extern const char16_t kExtractLockName[];

// The data folder's own files (support/data_folder_files.h). The files beside them that their
// writers make (locks, temporary files, the kept number's new copy) are their name, a dot
// and more.
const std::vector<std::u16string>& DataFolderOwnFiles();

// Whether a first path component (as a package names it) would name one of those files, the
// lock or a working folder of an extraction, as Windows compares names: without case, and
// taking a short 8.3 alias (a '~' in a name of that shape) as naming any of them.
bool NamesDataFolderOwnFile(const std::u16string& component);

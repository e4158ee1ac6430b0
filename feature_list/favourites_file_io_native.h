// The system calls under favourites_file_io.cpp, one implementation per platform
// (favourites_file_io_linux.cpp, favourites_file_io_win32.cpp). `native` is an open file
// as FavouritesFileHandle keeps it; paths are GBK texts. The temporary file of a path is
// the path with ".tmp" appended.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "feature_list/favourites_file_io.h"
#include "support/text.h"

namespace native_file {

// Opens an existing regular file (see FavouritesFileHandle::Open); sets *native on kOk.
FileAccess Open(const Text& path, bool forWriting, std::intptr_t* native);
// Creates or empties the temporary file of `path`, for writing by this program alone.
FileAccess CreateTemp(const Text& path, std::intptr_t* native);
bool Close(std::intptr_t native);
// Returns once what was written is on the disk.
bool Flush(std::intptr_t native);
bool Size(std::intptr_t native, std::uint64_t* size);

// One read or write at `offset`, which may do less than asked; a read at the end of the
// file reads 0 bytes.
bool ReadSomeAt(std::intptr_t native, std::uint64_t offset, char* into, std::size_t size,
                std::size_t* read);
bool WriteSomeAt(std::intptr_t native, std::uint64_t offset, std::string_view bytes,
                 std::size_t* written);

bool Exists(const Text& path);
void DeleteTemp(const Text& path);
// Moves the temporary file of `path` to `path` in one step, so that it survives a power
// cut. Without `replaceExisting` a file already at `path` is kept (kOk) and the temporary
// file deleted. On failure the temporary file is deleted.
FileAccess MoveTempOver(const Text& path, bool replaceExisting);

}  // namespace native_file

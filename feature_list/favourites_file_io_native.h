// The system calls under favourites_file_io.cpp, one implementation per platform
// (favourites_file_io_linux.cpp, favourites_file_io_win32.cpp). `native` is an open file
// as FavouritesFileHandle and FavouritesFileLock keep it; paths are FilePaths (UTF-16).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "feature_list/favourites_file_io.h"
#include "support/text.h"

namespace native_file {

// Opens an existing regular file (see FavouritesFileHandle::Open); sets *native on kOk.
FileAccess Open(const FilePath& path, bool forWriting, std::intptr_t* native);
// Creates `path` for writing by this program alone, only when nothing of that name
// exists; *existed tells that case apart from other failures.
FileAccess CreateNew(const FilePath& path, std::intptr_t* native, bool* existed);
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

bool Exists(const FilePath& path);
void Delete(const FilePath& path);
// Moves `from` to `to` in one step, so that it survives a power cut. Without
// `replaceExisting` a file already at `to` is kept (kOk) and `from` deleted. On failure
// `from` is deleted.
FileAccess MoveOver(const FilePath& from, const FilePath& to, bool replaceExisting);

// Opens the lock file `lockPath`, creating it when missing, and takes it unless another
// opener holds it (kLocked). The system releases it when its holder ends.
FileAccess TryLock(const FilePath& lockPath, std::intptr_t* native);
void Unlock(std::intptr_t native);

std::uint32_t ProcessId();
// Deletes every file beside `path` whose name IsTempNameOf the name of `path`.
void DeleteTempsOf(const FilePath& path);

// Whether `name` is "<base>.<digits>-<digits>.tmp", a temporary file name of `base`.
template <typename Char>
bool IsTempNameOf(std::basic_string_view<Char> name, std::basic_string_view<Char> base) {
  auto isDigit = [](Char c) { return c >= Char('0') && c <= Char('9'); };
  const Char suffix[] = {Char('.'), Char('t'), Char('m'), Char('p')};
  if (name.size() < base.size() + 1 + 3 + 4 || name.substr(0, base.size()) != base ||
      name[base.size()] != Char('.') ||
      name.substr(name.size() - 4) != std::basic_string_view<Char>(suffix, 4)) {
    return false;
  }
  const std::basic_string_view<Char> middle =
      name.substr(base.size() + 1, name.size() - base.size() - 1 - 4);
  const std::size_t dash = middle.find(Char('-'));
  if (dash == 0 || dash == std::basic_string_view<Char>::npos || dash + 1 == middle.size()) return false;
  for (std::size_t i = 0; i < middle.size(); ++i) {
    if (i != dash && !isDigit(middle[i])) return false;
  }
  return true;
}

}  // namespace native_file

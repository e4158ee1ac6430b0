// File access for the favourites database. Paths are GBK texts. The steps are the same
// on every platform (favourites_file_io.cpp); only the system calls under them differ
// (favourites_file_io_native.h).
//
// How the file is kept whole: records are appended in place (the record first, then the
// count that makes it visible), and every other rewrite goes to a temporary file beside
// the old one, reaches the disk, and then replaces the old file in one step.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/text.h"

enum class FileAccess {
  kOk,
  kMissing,  // no such file (or folder)
  kLocked,   // another program holds it
  kFailed,   // any other failure of the system
};

// An open file, closed by the destructor.
class FavouritesFileHandle {
 public:
  FavouritesFileHandle() = default;
  ~FavouritesFileHandle();
  FavouritesFileHandle(FavouritesFileHandle&& other) noexcept;
  FavouritesFileHandle& operator=(FavouritesFileHandle&& other) noexcept;
  FavouritesFileHandle(const FavouritesFileHandle&) = delete;
  FavouritesFileHandle& operator=(const FavouritesFileHandle&) = delete;

  // Opens an existing file. With `forWriting` no other program may write to it while it
  // is open (where the system can enforce that).
  static FavouritesFileHandle Open(const Text& path, bool forWriting, FileAccess* access);
  // Creates the temporary file of `path` (path + ".tmp"), or empties it, for writing by
  // this program alone.
  static FavouritesFileHandle CreateTemp(const Text& path, FileAccess* access);

  bool IsOpen() const;
  // The whole file.
  bool ReadAll(std::string* bytes);
  bool ReadAt(std::uint64_t offset, std::size_t size, std::string* bytes);
  bool WriteAt(std::uint64_t offset, std::string_view bytes);
  // Returns once what was written is on the disk.
  bool Flush();
  // False when the system reports a failure (what was written may not all be there).
  bool Close();

 private:
  std::intptr_t native_ = -1;
};

// Replaces the file at `path` by `bytes` so that a crash at any moment leaves either the
// old or the new file whole: the bytes go to path + ".tmp", reach the disk, and then
// take the old file's place. `beforeReplace` (for tests) runs just before that step.
FileAccess ReplaceFileAtomically(const Text& path, std::string_view bytes,
                                 const std::function<void()>& beforeReplace = {});

// Writes `bytes` to `path` unless a file is already there, in the same safe way.
// kOk when the file now exists (written here or already present).
FileAccess CreateFileIfMissing(const Text& path, std::string_view bytes);

// Reads a whole file without holding it against other programs.
FileAccess ReadWholeFile(const Text& path, std::string* bytes);

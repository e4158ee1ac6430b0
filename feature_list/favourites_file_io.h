// File access for the favourites database. Paths are FilePaths (UTF-16, as the system names
// them), so a folder that GBK cannot name still works. The steps are the same
// on every platform (favourites_file_io.cpp); only the system calls under them differ
// (favourites_file_io_native.h).
//
// How the file is kept whole: records are appended in place (the record first, then the
// count that makes it visible), and every other rewrite goes to a temporary file beside
// the old one, reaches the disk, and then replaces the old file in one step.
//
// How several running programs share it: every operation, from reading the file to its
// last write, holds the lock of the file, a second file beside it (path + ".lock") that
// only one opener at a time can hold. The lock file stays in place; it holds no data.
// Temporary files get a name no other program uses, and the ones a crashed program left
// behind are deleted by the next holder of the lock.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/file_path.h"
#include "support/text.h"

enum class FileAccess {
  kOk,
  kMissing,  // no such file (or folder)
  kLocked,   // another program holds it
  kFailed,   // any other failure of the system
};

// The lock of one favourites file, held from Acquire until Release or destruction (or
// the end of the process, however it ends).
class FavouritesFileLock {
 public:
  // An operation takes milliseconds; an instance that keeps the lock this long is stuck.
  static constexpr std::chrono::milliseconds kWait{3000};

  FavouritesFileLock() = default;
  ~FavouritesFileLock();
  FavouritesFileLock(FavouritesFileLock&& other) noexcept;
  FavouritesFileLock& operator=(FavouritesFileLock&& other) noexcept;
  FavouritesFileLock(const FavouritesFileLock&) = delete;
  FavouritesFileLock& operator=(const FavouritesFileLock&) = delete;

  // Takes the lock of the favourites file `path`, waiting up to `wait` while another
  // holder has it: kLocked when it was not released in that time, kMissing when the
  // folder is missing, kFailed when the lock file cannot be created or opened. Between
  // tries it runs `betweenTries` (the GUI thread keeps its windows alive there, waiting a
  // moment while it handles their messages), or else sleeps a moment.
  static FavouritesFileLock Acquire(const FilePath& path, std::chrono::milliseconds wait, FileAccess* access,
                                    const std::function<void()>& betweenTries = {});
  bool Held() const;
  void Release();

 private:
  std::intptr_t native_ = -1;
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

  // Opens an existing regular file. With `forWriting` no other program may write to it
  // while it is open (where the system can enforce that).
  static FavouritesFileHandle Open(const FilePath& path, bool forWriting, FileAccess* access);
  // Creates a new temporary file beside `path`, under a name that no other file has
  // (`path`.<process id>-<serial>.tmp), for writing by this program alone.
  static FavouritesFileHandle CreateTemp(const FilePath& path, FilePath* tempPath, FileAccess* access);

  bool IsOpen() const;
  bool Size(std::uint64_t* size);
  // Reads up to `size` bytes; fewer where the file ends first.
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
// old or the new file whole: the bytes go to a new temporary file, reach the disk, and
// then take the old file's place. The caller holds the lock of `path`. `beforeReplace`
// (for tests) runs just before that step.
FileAccess ReplaceFileAtomically(const FilePath& path, std::string_view bytes,
                                 const std::function<void()>& beforeReplace = {});

// Writes `bytes` to `path` unless a file is already there, in the same safe way, under
// the lock of `path`. kOk when the file now exists (written here or already present).
FileAccess CreateFileIfMissing(const FilePath& path, std::string_view bytes);

// Deletes the temporary files of `path` that an operation which died half-way left
// behind. Only while holding the lock of `path`: then no one else is writing one.
void DeleteLeftoverTemps(const FilePath& path);

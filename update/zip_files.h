// The file side of zip extraction, per platform: paths are UTF-16 so that no entry name is
// lost on the way (the wide Win32 functions on Windows, UTF-8 paths natively).
#pragma once
#include <minizip/unzip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zip_files {

extern const char16_t kSeparator;

// The archive opened for reading, or nullptr.
unzFile OpenArchive(const std::u16string& path);
// The archive read through a file the caller has already opened for reading (a HANDLE on
// Windows, a FILE* natively) and keeps open until after unzClose; read from its start.
unzFile OpenArchiveOn(void* openFile);

enum class Kind { None, File, Folder };
Kind KindOf(const std::u16string& path);

// Creates one folder; true when it exists as a folder afterwards.
bool MakeFolder(const std::u16string& path);
// Creates a folder that did not exist before; false when anything is there already.
bool MakeNewFolder(const std::u16string& path);
// Removes a folder only when it is empty.
void RemoveEmptyFolder(const std::u16string& path);
void RemoveFile(const std::u16string& path);
// Removes a folder that holds plain files only, with those files.
void RemoveFlatFolder(const std::u16string& path);
void ResetAttributes(const std::u16string& path);
// Renames a file within one volume, replacing a file (never a folder) at `to`; the rename is
// on the disk when it returns.
bool MoveReplacing(const std::u16string& from, const std::u16string& to);
// The names in a folder (not "." and ".."); empty when it cannot be read.
std::vector<std::u16string> NamesIn(const std::u16string& folder);
// A whole file of at most `limit` bytes; false when it cannot be read or is longer.
bool ReadSmallFile(const std::u16string& path, size_t limit, std::string& bytes);
// A number that differs between processes and calls, for fresh names.
uint64_t UniqueNumber();

// A file created (or truncated) for writing; closed by the destructor.
class OutputFile {
 public:
  explicit OutputFile(const std::u16string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  bool IsOpen() const { return handle_ != nullptr; }
  bool Write(const void* data, size_t size);
  // Returns once what was written is on the disk, then closes the file.
  bool Close();

 private:
  void* handle_ = nullptr;
};

// A lock file that only one holder at a time may have open (also within one process); the
// system lets go of it when its holder ends, however it ends. Released, it is removed.
class LockFile {
 public:
  LockFile() = default;
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  // Opens (creating it when missing) and takes `path`; false while another holder has it.
  bool TryTake(const std::u16string& path);
  bool Held() const { return native_ != kNone; }
  void Release();

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t native_ = kNone;
  std::string path_;  // natively, for the removal
};

}  // namespace zip_files

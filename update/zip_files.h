// The file side of zip extraction, per platform: paths are UTF-16 so that no entry name is
// lost on the way (the wide Win32 functions on Windows, UTF-8 paths natively).
#pragma once
#include <minizip/unzip.h>

#include <cstddef>
#include <cstdint>
#include <string>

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
// Renames a file within one volume, replacing a file (never a folder) at `to`.
bool MoveReplacing(const std::u16string& from, const std::u16string& to);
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
  bool Close();

 private:
  void* handle_ = nullptr;
};

}  // namespace zip_files

// The file side of zip extraction, per platform: paths are UTF-16 so that no entry name is
// lost on the way (the wide Win32 functions on Windows, UTF-8 paths natively).
#pragma once
#include <minizip/unzip.h>

#include <cstddef>
#include <string>

namespace zip_files {

extern const char16_t kSeparator;

// The archive opened for reading, or nullptr.
unzFile OpenArchive(const std::u16string& path);
// Creates one folder; true when it exists as a folder afterwards.
bool MakeFolder(const std::u16string& path);
void RemoveFile(const std::u16string& path);
void ResetAttributes(const std::u16string& path);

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

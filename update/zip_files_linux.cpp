#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "support/text.h"
#include "update/zip_files.h"

namespace zip_files {

const char16_t kSeparator = u'/';

namespace {
std::string Native(const std::u16string& path) { return Utf16ToUtf8(path); }
}  // namespace

unzFile OpenArchive(const std::u16string& path) { return unzOpen64(Native(path).c_str()); }

bool MakeFolder(const std::u16string& path) {
  const std::string native = Native(path);
  mkdir(native.c_str(), 0755);
  struct stat info;
  return stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void RemoveFile(const std::u16string& path) { unlink(Native(path).c_str()); }

void ResetAttributes(const std::u16string& path) { chmod(Native(path).c_str(), 0644); }

OutputFile::OutputFile(const std::u16string& path) {
  const std::string native = Native(path);
  chmod(native.c_str(), 0644);  // a read-only file of the same name is replaced as well
  handle_ = std::fopen(native.c_str(), "wb");
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Write(const void* data, size_t size) {
  return handle_ != nullptr && std::fwrite(data, 1, size, static_cast<FILE*>(handle_)) == size;
}

bool OutputFile::Close() {
  if (handle_ == nullptr) return true;
  const bool ok = std::fclose(static_cast<FILE*>(handle_)) == 0;
  handle_ = nullptr;
  return ok;
}

}  // namespace zip_files

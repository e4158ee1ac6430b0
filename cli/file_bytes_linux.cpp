/*
 * Reads and replaces whole files through stdio, wrapping each FILE in a unique_ptr whose deleter
 * closes it on every return path.
 */
#include "cli/file_bytes.h"

#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool ReadFileBytes(const FilePath& path, std::string* bytes) {
  const File file(std::fopen(path.Utf8().c_str(), "rb"));
  if (!file) return false;
  bytes->clear();
  // Reads in 64 KiB pieces until fread returns zero; ferror then tells a read error apart from end
  // of file, so a failed read returns false.
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes->append(buffer, n);
  return std::ferror(file.get()) == 0;
}

bool ReplaceFileBytes(const FilePath& path, std::string_view bytes) {
  const std::string target = path.Utf8(), temp = target + ".tmp";
  File file(std::fopen(temp.c_str(), "wb"));
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // fclose is checked too, since buffered bytes may fail only when flushed; on either failure the
  // temporary file is removed and the target left as it was.
  if (std::fclose(file.release()) != 0 || !written) {
    std::remove(temp.c_str());
    return false;
  }
  return std::rename(temp.c_str(), target.c_str()) == 0;
}

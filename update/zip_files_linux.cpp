#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "support/text.h"
#include "update/zip_files.h"

namespace zip_files {

const char16_t kSeparator = u'/';

namespace {
std::string Native(const std::u16string& path) { return Utf16ToUtf8(path); }

// minizip over a FILE* of the caller's: it never opens or closes the file itself.
voidpf ZCALLBACK OpenGiven(voidpf, const void* file, int) { return const_cast<void*>(file); }
uLong ZCALLBACK ReadGiven(voidpf, voidpf file, void* buffer, uLong size) {
  return static_cast<uLong>(std::fread(buffer, 1, size, static_cast<FILE*>(file)));
}
uLong ZCALLBACK WriteNever(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK TellGiven(voidpf, voidpf file) {
  return static_cast<ZPOS64_T>(ftello(static_cast<FILE*>(file)));
}
long ZCALLBACK SeekGiven(voidpf, voidpf file, ZPOS64_T offset, int origin) {
  const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
  return fseeko(static_cast<FILE*>(file), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}
int ZCALLBACK CloseNever(voidpf, voidpf) { return 0; }
int ZCALLBACK ErrorOf(voidpf, voidpf file) { return std::ferror(static_cast<FILE*>(file)); }
}  // namespace

unzFile OpenArchive(const std::u16string& path) { return unzOpen64(Native(path).c_str()); }

unzFile OpenArchiveOn(void* openFile) {
  if (fseeko(static_cast<FILE*>(openFile), 0, SEEK_SET) != 0) return nullptr;
  zlib_filefunc64_def functions{OpenGiven, ReadGiven, WriteNever, TellGiven, SeekGiven, CloseNever, ErrorOf, nullptr};
  return unzOpen2_64(openFile, &functions);
}

Kind KindOf(const std::u16string& path) {
  struct stat info;
  if (lstat(Native(path).c_str(), &info) != 0) return Kind::None;
  return S_ISDIR(info.st_mode) ? Kind::Folder : Kind::File;
}

bool MakeFolder(const std::u16string& path) {
  mkdir(Native(path).c_str(), 0755);
  return KindOf(path) == Kind::Folder;
}

bool MakeNewFolder(const std::u16string& path) { return mkdir(Native(path).c_str(), 0700) == 0; }

void RemoveEmptyFolder(const std::u16string& path) { rmdir(Native(path).c_str()); }

void RemoveFile(const std::u16string& path) { unlink(Native(path).c_str()); }

void RemoveFlatFolder(const std::u16string& path) {
  const std::string native = Native(path);
  if (DIR* folder = opendir(native.c_str())) {
    while (dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((native + "/" + name).c_str());
    }
    closedir(folder);
  }
  rmdir(native.c_str());
}

void ResetAttributes(const std::u16string& path) { chmod(Native(path).c_str(), 0644); }

bool MoveReplacing(const std::u16string& from, const std::u16string& to) {
  if (KindOf(to) == Kind::Folder) return false;
  return std::rename(Native(from).c_str(), Native(to).c_str()) == 0;
}

uint64_t UniqueNumber() {
  static std::atomic<uint64_t> calls{0};
  return (uint64_t(getpid()) << 32) ^ (uint64_t(time(nullptr)) << 8) ^ ++calls;
}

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

/*
 * Implements the zip_files functions on POSIX systems by converting each UTF-16 path to UTF-8
 * before the system call and handing names back as UTF-16. OpenArchiveOn gives minizip a callback
 * table that reads, tells and seeks on the caller's FILE* but never writes or closes it.
 * MoveReplacing and OutputFile::Close make their effects durable with fsync, the first on the
 * folder that holds the new name. LockFile pairs an flock on an open descriptor with a check that
 * the name still leads to that same file, and Release unlinks before it closes.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
// fread returns a short count at the end of the file or on error; minizip takes the count as it
// is, and ErrorOf tells the two apart.
uLong ZCALLBACK ReadGiven(voidpf, voidpf file, void* buffer, uLong size) {
  return static_cast<uLong>(std::fread(buffer, 1, size, static_cast<FILE*>(file)));
}
uLong ZCALLBACK WriteNever(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK TellGiven(voidpf, voidpf file) {
  return static_cast<ZPOS64_T>(ftello(static_cast<FILE*>(file)));
}
long ZCALLBACK SeekGiven(voidpf, voidpf file, ZPOS64_T offset, int origin) {
  // Any origin other than CUR or END is taken as SET; minizip expects 0 on success and -1
  // otherwise.
  const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
  return fseeko(static_cast<FILE*>(file), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}
int ZCALLBACK CloseNever(voidpf, voidpf) { return 0; }
int ZCALLBACK ErrorOf(voidpf, voidpf file) { return std::ferror(static_cast<FILE*>(file)); }
}  // namespace

unzFile OpenArchive(const std::u16string& path) { return unzOpen64(Native(path).c_str()); }

unzFile OpenArchiveOn(void* openFile) {
  // Rewinding first makes reading start at the file's start whatever the caller did with it; a
  // file that cannot seek gives nullptr.
  if (fseeko(static_cast<FILE*>(openFile), 0, SEEK_SET) != 0) return nullptr;
  // The last slot, the opaque value passed to each callback, stays null; unzOpen2_64 hands
  // openFile to OpenGiven, which returns it as the stream.
  zlib_filefunc64_def functions{OpenGiven, ReadGiven, WriteNever, TellGiven, SeekGiven, CloseNever, ErrorOf, nullptr};
  return unzOpen2_64(openFile, &functions);
}

Kind KindOf(const std::u16string& path) {
  struct stat info;
  // lstat does not follow links, so a symbolic link, even one to a folder, counts as a File.
  if (lstat(Native(path).c_str(), &info) != 0) return Kind::None;
  return S_ISDIR(info.st_mode) ? Kind::Folder : Kind::File;
}

bool MakeFolder(const std::u16string& path) {
  // The mkdir result is ignored: an existing folder fails with EEXIST yet still counts through the
  // KindOf check.
  mkdir(Native(path).c_str(), 0755);
  return KindOf(path) == Kind::Folder;
}

// Mode 0700 keeps the new folder to its owner; mkdir fails when any entry, file or folder, already
// has the path.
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
  // rmdir fails, leaving the folder in place, when anything is still inside.
  rmdir(native.c_str());
}

void ResetAttributes(const std::u16string& path) { chmod(Native(path).c_str(), 0644); }

namespace {
// A rename is on the disk once the folder that holds the new name is.
void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // For example "a/b" syncs "a", "/b" syncs "/", and a bare "b" syncs the current folder.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}
}  // namespace

bool MoveReplacing(const std::u16string& from, const std::u16string& to) {
  if (KindOf(to) == Kind::Folder) return false;
  const std::string target = Native(to);
  if (std::rename(Native(from).c_str(), target.c_str()) != 0) return false;
  // A failed sync is not reported; the rename itself has already succeeded.
  SyncFolderOf(target);
  return true;
}

std::vector<std::u16string> NamesIn(const std::u16string& folder) {
  std::vector<std::u16string> names;
  if (DIR* listing = opendir(Native(folder).c_str())) {
    while (dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(Utf8ToUtf16(name));
    }
    closedir(listing);
  }
  return names;
}

bool ReadSmallFile(const std::u16string& path, size_t limit, std::string& bytes) {
  FILE* file = std::fopen(Native(path).c_str(), "rb");
  if (file == nullptr) return false;
  // Up to limit + 1 bytes are read so that a longer file shows: with limit 4, a 5-byte file gives
  // got 5, which fails the check. The buffer is cut to what was read either way.
  bytes.assign(limit + 1, '\0');
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  bytes.resize(got);
  return ok && got <= limit;
}

uint64_t UniqueNumber() {
  static std::atomic<uint64_t> calls{0};
  // The process id sits in the high half, the seconds clock from bit 8, and the counter changes
  // with each call; the counter is atomic, so threads calling together get different counts.
  return (uint64_t(getpid()) << 32) ^ (uint64_t(time(nullptr)) << 8) ^ ++calls;
}

OutputFile::OutputFile(const std::u16string& path) {
  const std::string native = Native(path);
  // On a missing file the chmod just fails, and fopen then creates the file.
  chmod(native.c_str(), 0644);  // a read-only file of the same name is replaced as well
  handle_ = std::fopen(native.c_str(), "wb");
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Write(const void* data, size_t size) {
  return handle_ != nullptr && std::fwrite(data, 1, size, static_cast<FILE*>(handle_)) == size;
}

bool OutputFile::Close() {
  if (handle_ == nullptr) return true;
  FILE* file = static_cast<FILE*>(handle_);
  // fflush moves stdio's buffer to the kernel and fsync moves it to the disk; fclose runs even
  // when those fail, and clearing handle_ makes a later Close, such as the destructor's, return
  // true at once.
  const bool flushed = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  const bool ok = std::fclose(file) == 0 && flushed;
  handle_ = nullptr;
  return ok;
}

LockFile::~LockFile() { Release(); }

// flock belongs to the open file: a second open of the same file, in this process as well,
// cannot take it meanwhile. The holder removes the file when it lets go, so a lock taken on
// a file that was removed meanwhile (the name no longer leads to it) is no lock.
bool LockFile::TryTake(const std::u16string& path) {
  // A lock already held is released, and its file removed, before a new one is tried.
  Release();
  const std::string native = Native(path);
  const int fd = open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat held, named;
  // LOCK_NB makes a held lock fail at once instead of waiting. The device and inode comparison
  // catches a previous holder that unlinked the file between this open and the flock, leaving this
  // descriptor locking a file the name no longer leads to.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 || stat(native.c_str(), &named) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    close(fd);
    return false;
  }
  native_ = fd;
  path_ = native;
  return true;
}

void LockFile::Release() {
  if (native_ == kNone) return;
  // Unlinking while the lock is still held means a waiter that opened the old file fails the inode
  // check in TryTake.
  unlink(path_.c_str());
  close(static_cast<int>(native_));
  native_ = kNone;
}

}  // namespace zip_files

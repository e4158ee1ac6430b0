/*
 * Implements the zip_files functions on Windows by passing each UTF-16 path straight to the wide
 * Win32 calls. minizip gets its wide file functions for a path, and for a caller's HANDLE a
 * callback table that reads, tells and seeks but never writes or closes. Removal clears the
 * read-only attribute first, MoveReplacing and OutputFile::Close write through to the disk, and
 * LockFile holds an unshared handle opened with delete-on-close, so closing it both frees and
 * removes the file.
 */
#include "update/zip_files.h"

#include <windows.h>

// minizip's Windows header still writes its prototypes with zlib's old OF() macro, which
// newer zlib headers no longer define.
#ifndef OF
#define OF(args) args
#endif
#include <minizip/iowin32.h>

namespace zip_files {

const char16_t kSeparator = u'\\';

namespace {
// wchar_t is 16-bit UTF-16 on Windows, so the buffer is reused as it is; the pointer lives only as
// long as path.
const wchar_t* W(const std::u16string& path) { return reinterpret_cast<const wchar_t*>(path.c_str()); }

// minizip over a handle of the caller's: it never opens or closes the file itself.
voidpf ZCALLBACK OpenGiven(voidpf, const void* file, int) { return const_cast<void*>(file); }
uLong ZCALLBACK ReadGiven(voidpf, voidpf file, void* buffer, uLong size) {
  DWORD read = 0;
  // A failed ReadFile reports 0 bytes, which minizip sees as the end of the data, since NoError
  // never reports an error.
  return ReadFile(static_cast<HANDLE>(file), buffer, size, &read, nullptr) ? read : 0;
}
uLong ZCALLBACK WriteNever(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK TellGiven(voidpf, voidpf file) {
  LARGE_INTEGER zero{}, at{};
  // Moving by zero from the current spot yields the current offset; on failure every bit is set,
  // which is (ZPOS64_T)-1.
  if (!SetFilePointerEx(static_cast<HANDLE>(file), zero, &at, FILE_CURRENT)) return static_cast<ZPOS64_T>(-1);
  return static_cast<ZPOS64_T>(at.QuadPart);
}
long ZCALLBACK SeekGiven(voidpf, voidpf file, ZPOS64_T offset, int origin) {
  const DWORD method = origin == ZLIB_FILEFUNC_SEEK_CUR ? FILE_CURRENT
                       : origin == ZLIB_FILEFUNC_SEEK_END ? FILE_END
                                                          : FILE_BEGIN;
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(static_cast<HANDLE>(file), distance, nullptr, method) ? 0 : -1;
}
int ZCALLBACK CloseNever(voidpf, voidpf) { return 0; }
int ZCALLBACK NoError(voidpf, voidpf) { return 0; }
}  // namespace

// A narrow path with Chinese characters fails in minizip's own opener: it goes wide.
unzFile OpenArchive(const std::u16string& path) {
  zlib_filefunc64_def functions;
  // The filled table's opener takes a wchar_t path, so unzOpen2_64 is given the wide string
  // itself.
  fill_win32_filefunc64W(&functions);
  return unzOpen2_64(W(path), &functions);
}

unzFile OpenArchiveOn(void* openFile) {
  LARGE_INTEGER start{};
  // Rewinding makes reading start at the file's start; a handle that cannot seek gives nullptr.
  if (!SetFilePointerEx(static_cast<HANDLE>(openFile), start, nullptr, FILE_BEGIN)) return nullptr;
  zlib_filefunc64_def functions{OpenGiven, ReadGiven, WriteNever, TellGiven, SeekGiven, CloseNever, NoError, nullptr};
  return unzOpen2_64(openFile, &functions);
}

Kind KindOf(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(W(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return Kind::None;
  // Only the directory bit decides; any other entry counts as a File.
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
}

bool MakeFolder(const std::u16string& path) {
  // The result is ignored: an existing folder fails to be created yet passes the KindOf check.
  CreateDirectoryW(W(path), nullptr);
  return KindOf(path) == Kind::Folder;
}

// Fails when any entry, file or folder, already has the path.
bool MakeNewFolder(const std::u16string& path) { return CreateDirectoryW(W(path), nullptr) != FALSE; }

void RemoveEmptyFolder(const std::u16string& path) { RemoveDirectoryW(W(path)); }

void RemoveFile(const std::u16string& path) {
  // DeleteFileW refuses a read-only file, so the attribute is reset first.
  SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(W(path));
}

void RemoveFlatFolder(const std::u16string& path) {
  WIN32_FIND_DATAW found;
  const std::u16string pattern = path + u"\\*";
  HANDLE search = FindFirstFileW(W(pattern), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // Subfolders, "." and ".." among them, are skipped, so a folder that holds one stays, as
      // RemoveDirectoryW fails on a folder that is not empty.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        RemoveFile(path + u"\\" + reinterpret_cast<const char16_t*>(found.cFileName));
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(W(path));
}

void ResetAttributes(const std::u16string& path) { SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL); }

bool MoveReplacing(const std::u16string& from, const std::u16string& to) {
  if (KindOf(to) == Kind::Folder) return false;
  // MOVEFILE_WRITE_THROUGH makes the call return only after the move is on the disk; without
  // MOVEFILE_COPY_ALLOWED a move across volumes fails.
  return MoveFileExW(W(from), W(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

std::vector<std::u16string> NamesIn(const std::u16string& folder) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW found;
  const std::u16string pattern = folder + u"\\*";
  HANDLE search = FindFirstFileW(W(pattern), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // cFileName is already UTF-16, so unlike the POSIX listing no conversion is needed.
    const std::u16string name = reinterpret_cast<const char16_t*>(found.cFileName);
    if (name != u"." && name != u"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

bool ReadSmallFile(const std::u16string& path, size_t limit, std::string& bytes) {
  HANDLE file = CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Again limit + 1 bytes, so that a longer file is caught by the final check.
  bytes.assign(limit + 1, '\0');
  size_t got = 0;
  bool ok = true;
  // ReadFile may return fewer bytes than asked, so reading loops until the buffer is full or a
  // read returns 0 at the end of the file.
  while (got < bytes.size()) {
    DWORD read = 0;
    if (!ReadFile(file, bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &read, nullptr)) ok = false;
    if (!ok || read == 0) break;
    got += read;
  }
  CloseHandle(file);
  bytes.resize(got);
  return ok && got <= limit;
}

uint64_t UniqueNumber() {
  // InterlockedIncrement gives each concurrent caller its own count; GetTickCount supplies
  // milliseconds, shifted up by 8.
  static volatile LONG calls = 0;
  return (uint64_t{GetCurrentProcessId()} << 32) ^ (uint64_t{GetTickCount()} << 8) ^
         static_cast<uint64_t>(InterlockedIncrement(&calls));
}

OutputFile::OutputFile(const std::u16string& path) {
  SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL);  // a read-only file of the same name is replaced as well
  // Share mode 0 keeps other openers out while the file is written; CREATE_ALWAYS truncates an
  // existing file.
  HANDLE file = CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  handle_ = file == INVALID_HANDLE_VALUE ? nullptr : file;
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Write(const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (handle_ != nullptr && size > 0) {
    // WriteFile takes a DWORD count, so a large buffer goes in pieces of at most 2^30 bytes: a 3
    // GiB buffer takes three calls.
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), bytes, chunk, &written, nullptr) || written != chunk) return false;
    bytes += chunk;
    size -= chunk;
  }
  // A zero size returns true for an open file and false when the open failed.
  return handle_ != nullptr;
}

bool OutputFile::Close() {
  if (handle_ == nullptr) return true;
  // The handle is closed even when flushing fails, and clearing handle_ lets the destructor's
  // Close return at once.
  const bool flushed = FlushFileBuffers(static_cast<HANDLE>(handle_)) != FALSE;
  const bool ok = CloseHandle(static_cast<HANDLE>(handle_)) != FALSE && flushed;
  handle_ = nullptr;
  return ok;
}

LockFile::~LockFile() { Release(); }

// Shared with nobody: a second opener, in this process or another, fails until it is closed,
// and the file goes with its last handle.
bool LockFile::TryTake(const std::u16string& path) {
  Release();
  // Share mode 0 makes every other open of the file fail while this handle lives; OPEN_ALWAYS
  // creates the file when missing.
  HANDLE file = CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // INVALID_HANDLE_VALUE, which as an integer equals kNone, has already been ruled out.
  native_ = reinterpret_cast<intptr_t>(file);
  return true;
}

void LockFile::Release() {
  if (native_ == kNone) return;
  // Closing the only handle removes the file, so no path_ is needed here.
  CloseHandle(reinterpret_cast<HANDLE>(native_));
  native_ = kNone;
}

}  // namespace zip_files

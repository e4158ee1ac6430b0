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
const wchar_t* W(const std::u16string& path) { return reinterpret_cast<const wchar_t*>(path.c_str()); }
}  // namespace

// A narrow path with Chinese characters fails in minizip's own opener: it goes wide.
unzFile OpenArchive(const std::u16string& path) {
  zlib_filefunc64_def functions;
  fill_win32_filefunc64W(&functions);
  return unzOpen2_64(W(path), &functions);
}

bool MakeFolder(const std::u16string& path) {
  CreateDirectoryW(W(path), nullptr);
  const DWORD attributes = GetFileAttributesW(W(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void RemoveFile(const std::u16string& path) { DeleteFileW(W(path)); }

void ResetAttributes(const std::u16string& path) { SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL); }

OutputFile::OutputFile(const std::u16string& path) {
  SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL);  // a read-only file of the same name is replaced as well
  HANDLE file = CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  handle_ = file == INVALID_HANDLE_VALUE ? nullptr : file;
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Write(const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (handle_ != nullptr && size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), bytes, chunk, &written, nullptr) || written != chunk) return false;
    bytes += chunk;
    size -= chunk;
  }
  return handle_ != nullptr;
}

bool OutputFile::Close() {
  if (handle_ == nullptr) return true;
  const bool ok = CloseHandle(static_cast<HANDLE>(handle_)) != FALSE;
  handle_ = nullptr;
  return ok;
}

}  // namespace zip_files

/*
 * Keeps the highest accepted bulletin release number as bare decimal digits in a file and decides
 * new numbers against it. ReadKeptRelease sorts what the file holds into four states.
 * WriteKeptRelease writes the digits to a sibling ".new" file and moves that over the kept file.
 * AcceptRelease runs the read, the comparison and the write while holding a ".lock" file opened
 * without sharing, so a second process waiting on the lock reads the number the first one kept.
 */
#include "update/kept_release_win32.h"

#include <windows.h>

#include <string>

#include "support/data_folder_files.h"
#include "support/win32_text.h"
#include "support/win32_handles.h"
#include "update/bulletin.h"

Text KeptReleaseFileName() { return Utf8ToGbk(kKeptReleaseFileName); }

KeptRelease ReadKeptRelease(const FilePath& path) {
  KeptRelease kept;
  UniqueFileHandle file(CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    // A missing file or folder is no error: kept stays kMissing with number 0, so any new number
    // passes.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return kept;
    kept.state = KeptRelease::State::kUnreadable;
    kept.error = error;
    return kept;
  }
  // A whole number has at most 18 digits: more bytes than that are not one.
  char bytes[32] = {};
  DWORD read = 0;
  // A single read of at most 32 bytes, so only the start of a longer file reaches the parser.
  if (!ReadFile(file.get(), bytes, sizeof bytes, &read, nullptr)) {
    kept.state = KeptRelease::State::kUnreadable;
    kept.error = GetLastError();
    return kept;
  }
  uint64_t number = 0;
  if (!ParseDecimal(Text(bytes, read), number)) {
    kept.state = KeptRelease::State::kNotANumber;
    return kept;
  }
  kept.state = KeptRelease::State::kNumber;
  kept.number = number;
  return kept;
}

bool WriteKeptRelease(const FilePath& path, uint64_t number, unsigned long* error) {
  const std::wstring target = ToWide(path);
  // The digits go to target plus ".new" first, so a failed write leaves the kept file as it was.
  const std::wstring aside = target + L".new";
  const std::string digits = std::to_string(number);
  // Reads GetLastError before any cleanup call, such as DeleteFileW, can overwrite it.
  auto failed = [&] {
    if (error != nullptr) *error = GetLastError();
    return false;
  };
  {
    UniqueFileHandle file(
        CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return failed();
    DWORD written = 0;
    // A short write counts as a failure, and the flush puts the digits on disk before the move
    // makes them the kept number.
    if (!WriteFile(file.get(), digits.data(), static_cast<DWORD>(digits.size()), &written, nullptr) ||
        written != digits.size() || !FlushFileBuffers(file.get())) {
      const bool result = failed();
      file.reset();
      DeleteFileW(aside.c_str());
      return result;
    }
  }
  // REPLACE_EXISTING swaps the new file over an old one; WRITE_THROUGH returns only once the move
  // has been flushed.
  if (!MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const bool result = failed();
    DeleteFileW(aside.c_str());
    return result;
  }
  return true;
}

namespace {

constexpr DWORD kLockWaitMs = 3000;  // a decision takes milliseconds; a holder this long is stuck

// The kept file's lock: path + ".lock", opened without sharing by one holder at a time and
// deleted when it closes, so that it leaves nothing behind in the data folder. Null when it
// stayed busy for the whole wait, or could not be made.
UniqueFileHandle LockKeptRelease(const FilePath& path, DWORD* error) {
  const std::wstring lockPath = ToWide(path) + L".lock";
  // The deadline is 3000 ms ahead on the tick counter, and the loop retries every 10 ms until it
  // passes.
  const ULONGLONG until = GetTickCount64() + kLockWaitMs;
  for (;;) {
    UniqueFileHandle lock(CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (lock) return lock;
    *error = GetLastError();
    // Only these two errors count as another holder; any other error returns at once with a null
    // handle.
    const bool busy = *error == ERROR_SHARING_VIOLATION || *error == ERROR_ACCESS_DENIED;
    if (!busy || GetTickCount64() >= until) return lock;
    Sleep(10);
  }
}

}  // namespace

ReleaseDecision AcceptRelease(const FilePath& path, uint64_t number) {
  DWORD lockError = 0;
  const UniqueFileHandle lock = LockKeptRelease(path, &lockError);
  if (!lock) {
    const bool busy = lockError == ERROR_SHARING_VIOLATION || lockError == ERROR_ACCESS_DENIED;
    return {busy ? ReleaseVerdict::kLockBusy : ReleaseVerdict::kWriteFailed, busy ? 0 : lockError};
  }
  const KeptRelease kept = ReadKeptRelease(path);
  switch (kept.state) {
    case KeptRelease::State::kUnreadable:
      return {ReleaseVerdict::kUnreadable, kept.error};
    case KeptRelease::State::kNotANumber:
      return {ReleaseVerdict::kNotANumber, 0};
    case KeptRelease::State::kMissing:
    case KeptRelease::State::kNumber:
      break;
  }
  // With kMissing, kept.number is 0, so nothing is older; for example, a kept 7 and a new 5 give
  // kOlder.
  if (number < kept.number) return {ReleaseVerdict::kOlder, 0};
  // An equal number that is already kept needs no write; with a missing file, even 0 is written,
  // so the file exists afterwards.
  if (kept.state == KeptRelease::State::kNumber && number == kept.number) return {};
  unsigned long error = 0;
  if (!WriteKeptRelease(path, number, &error)) return {ReleaseVerdict::kWriteFailed, error};
  return {};
}

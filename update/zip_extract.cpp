// Three steps. First every entry's name, flags, method and declared size are read from the
// central directory and the archive is accepted or refused as a whole. Then each entry is
// read raw and inflated here into a file of its own in a fresh temporary folder (flat, named
// by the entry's number), so that an entry producing more than it declared is caught as it
// happens (the zip library would cut it off silently) and its CRC is checked against what
// was written. Last the files are moved into place; an old file is first moved aside into
// the temporary folder, so that a failed move can put everything back.
#include "update/zip_extract.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "update/data_folder_names.h"
#include "update/extract_journal.h"
#include "update/zip_files.h"

namespace {

using extract_journal::Child;
using extract_journal::Join;
using zip_files::Kind;

constexpr uLong kUtf8NameFlag = 1u << 11;
constexpr uLong kEncryptedFlag = 1u << 0;
constexpr size_t kBlock = 64 * 1024;

struct Entry {
  std::vector<std::u16string> parts;  // the relative path, component by component
  bool isFolder = false;
  uint64_t declaredSize = 0;
};

class ZipCloser {
 public:
  explicit ZipCloser(unzFile zip) : zip_(zip) {}
  ~ZipCloser() {
    if (zip_ != nullptr) unzClose(zip_);
  }
  ZipCloser(const ZipCloser&) = delete;
  ZipCloser& operator=(const ZipCloser&) = delete;

 private:
  unzFile zip_;
};

std::u16string DecodeName(const std::string& raw, uLong flag) {
  return (flag & kUtf8NameFlag) ? Utf8ToUtf16(raw) : GbkToUtf16(raw);
}

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// CON, NUL, COM1 … as a component, with any extension, name a device on Windows, not a
// file below the folder; so do COM and LPT with a superscript one, two or three.
bool IsDeviceName(const std::u16string& part) {
  std::u16string stem = part.substr(0, part.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  for (char16_t& c : stem) c = Upper(c);
  if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL" || stem == u"CONIN$" ||
      stem == u"CONOUT$") {
    return true;
  }
  if (stem.size() != 4 || (stem.compare(0, 3, u"COM") != 0 && stem.compare(0, 3, u"LPT") != 0)) return false;
  const char16_t digit = stem[3];
  return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

// A component the file system would not keep as written: control characters, the
// characters Windows forbids in names, and a trailing dot or space, which it drops (so
// ".. " and "..." would become "..").
bool IsPlainComponent(const std::u16string& part) {
  for (char16_t c : part) {
    if (c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*') return false;
  }
  return part.back() != u'.' && part.back() != u' ' && !IsDeviceName(part);
}

// Splits a decoded name into its components; false when it could leave the folder or
// name anything but a plain file or folder below it.
bool SafeParts(const std::u16string& name, Entry& entry) {
  if (name.empty() || name[0] == u'/' || name[0] == u'\\') return false;
  if (name.find(u':') != std::u16string::npos) return false;  // drives and alternate streams
  entry.isFolder = name.back() == u'/' || name.back() == u'\\';
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of(u"/\\", start);
    if (end == std::u16string::npos) end = name.size();
    const std::u16string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (!IsPlainComponent(part)) return false;
    entry.parts.push_back(part);
  }
  return !entry.parts.empty();
}

std::u16string Number(size_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

enum class EntryResult { Written, Failed, TooLarge, Stopped };

using EntrySink = std::function<bool(const unsigned char* data, size_t size)>;

// Reads the current entry raw and hands what it stands for to `out`, block by block.
EntryResult CopyEntry(unzFile zip, const unz_file_info64& info, const EntrySink& out,
                      const std::function<bool()>& stopRequested) {
  int method = 0, level = 0;
  if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) return EntryResult::Failed;
  struct CurrentCloser {
    unzFile zip;
    ~CurrentCloser() { unzCloseCurrentFile(zip); }
  } closeCurrent{zip};
  if (method != 0 && method != Z_DEFLATED) return EntryResult::Failed;

  std::vector<unsigned char> input(kBlock), output(kBlock);
  uint64_t produced = 0;
  uLong crc = crc32(0, nullptr, 0);
  auto emit = [&](const unsigned char* data, size_t n) {
    produced += n;
    if (produced > info.uncompressed_size) return EntryResult::TooLarge;
    crc = crc32(crc, data, static_cast<uInt>(n));
    return out(data, n) ? EntryResult::Written : EntryResult::Failed;
  };

  z_stream stream{};
  const bool inflating = method == Z_DEFLATED;
  if (inflating && inflateInit2(&stream, -MAX_WBITS) != Z_OK) return EntryResult::Failed;
  struct InflateCloser {
    z_stream* stream;
    bool active;
    ~InflateCloser() {
      if (active) inflateEnd(stream);
    }
  } closeInflate{&stream, inflating};

  bool streamEnded = !inflating;
  for (;;) {
    if (stopRequested && stopRequested()) return EntryResult::Stopped;
    const int got = unzReadCurrentFile(zip, input.data(), static_cast<unsigned>(input.size()));
    if (got < 0) return EntryResult::Failed;
    if (got == 0) break;
    if (!inflating) {
      if (EntryResult r = emit(input.data(), static_cast<size_t>(got)); r != EntryResult::Written) return r;
      continue;
    }
    if (streamEnded) continue;  // bytes behind the end of the deflate stream are not data
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(got);
    do {
      stream.next_out = output.data();
      stream.avail_out = static_cast<uInt>(output.size());
      const int status = inflate(&stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return EntryResult::Failed;
      if (EntryResult r = emit(output.data(), output.size() - stream.avail_out); r != EntryResult::Written) return r;
      streamEnded = status == Z_STREAM_END;
    } while (stream.avail_out == 0 && !streamEnded);
  }
  if (!streamEnded || produced != info.uncompressed_size || crc != info.crc) return EntryResult::Failed;
  return EntryResult::Written;
}

// Reads the central directory: every entry, or the reason the archive is refused.
ExtractOutcome ReadEntries(unzFile zip, const ExtractLimits& limits, std::vector<Entry>& entries) {
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) return ExtractOutcome::CannotOpen;
  uint64_t declaredTotal = 0;
  bool unsafe = false, unsupported = false;
  // An archive without entries has no first one.
  for (int status = global.number_entry == 0 ? UNZ_END_OF_LIST_OF_FILE : unzGoToFirstFile(zip);
       status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(zip)) {
    if (status != UNZ_OK) return ExtractOutcome::CannotOpen;
    if (entries.size() >= limits.maxEntries) return ExtractOutcome::TooLarge;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      return ExtractOutcome::CannotOpen;
    }
    std::string raw(info.size_filename, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, raw.data(), static_cast<uLong>(raw.size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      return ExtractOutcome::CannotOpen;
    }
    Entry entry;
    // Read on after a refusal: a broken archive wins. A control byte is refused before
    // decoding, which could drop it.
    const bool controlByte = raw.find_first_of(std::string("\0\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D"
                                                           "\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A"
                                                           "\x1B\x1C\x1D\x1E\x1F",
                                                           32)) != std::string::npos;
    if (controlByte || !SafeParts(DecodeName(raw, info.flag), entry) || NamesDataFolderOwnFile(entry.parts[0])) {
      unsafe = true;
    }
    if ((info.flag & kEncryptedFlag) || (info.compression_method != 0 && info.compression_method != Z_DEFLATED)) {
      unsupported = true;
    }
    entry.declaredSize = entry.isFolder ? 0 : info.uncompressed_size;
    declaredTotal += entry.declaredSize;
    if (info.uncompressed_size > limits.maxTotalBytes || declaredTotal > limits.maxTotalBytes) {
      return ExtractOutcome::TooLarge;
    }
    entries.push_back(std::move(entry));
  }
  if (unsafe) return ExtractOutcome::UnsafeEntry;
  if (unsupported) return ExtractOutcome::Unsupported;
  return ExtractOutcome::Done;
}

// Whether nothing stands in the way of an entry: no file where a folder of its path goes,
// no folder where its file goes, no file where it is a folder.
bool PathIsFree(const std::u16string& base, const Entry& entry) {
  for (size_t i = 1; i < entry.parts.size(); ++i) {
    if (zip_files::KindOf(Join(base, entry.parts, i)) == Kind::File) return false;
  }
  const Kind last = zip_files::KindOf(Join(base, entry.parts, entry.parts.size()));
  return entry.isFolder ? last != Kind::File : last != Kind::Folder;
}

// The folders the moves will create and the files they will move, in their order.
PlacementPlan Plan(const std::u16string& base, const std::vector<Entry>& entries) {
  PlacementPlan plan;
  std::vector<std::u16string> planned;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    const size_t folders = entry.isFolder ? entry.parts.size() : entry.parts.size() - 1;
    for (size_t depth = 1; depth <= folders; ++depth) {
      const std::u16string path = Join(base, entry.parts, depth);
      if (zip_files::KindOf(path) == Kind::Folder || std::find(planned.begin(), planned.end(), path) != planned.end()) {
        continue;
      }
      planned.push_back(path);
      plan.newFolders.emplace_back(entry.parts.begin(), entry.parts.begin() + static_cast<ptrdiff_t>(depth));
    }
    if (!entry.isFolder) plan.files.push_back({i, entry.parts});
  }
  return plan;
}

bool WriteWhole(const std::u16string& path, const std::string& bytes) {
  zip_files::OutputFile out(path);
  const bool written = out.IsOpen() && out.Write(bytes.data(), bytes.size());
  return out.Close() && written;
}

// The leftovers of extractions that ended halfway, in a folder whose lock is held: one that
// got as far as the done journal keeps its new files, any other is rolled back. A working
// folder is removed once nothing in it is needed; one whose old files could not all be put
// back stays, and is named in `kept`.
void RecoverLeftovers(const std::u16string& base, std::u16string* kept) {
  for (const std::u16string& name : zip_files::NamesIn(base)) {
    const std::u16string work = Child(base, name);
    if (name.rfind(kExtractFolderPrefix, 0) != 0 || zip_files::KindOf(work) != Kind::Folder) continue;
    bool whole = true;
    std::string journal;
    PlacementPlan plan;
    if (zip_files::KindOf(Child(work, extract_journal::kDone)) != Kind::File &&
        zip_files::ReadSmallFile(Child(work, extract_journal::kJournal), 64u << 20, journal) &&
        extract_journal::Parse(journal, plan)) {
      whole = extract_journal::RollBack(base, work, plan);
    }
    if (whole) {
      zip_files::RemoveFlatFolder(work);
    } else if (kept != nullptr) {
      *kept = work;
    }
  }
}

// Takes the folder's lock, waiting while another extraction holds it.
bool TakeLock(zip_files::LockFile& lock, const std::u16string& base, const ExtractControl& control) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(control.limits.lockWaitMs);
  for (;;) {
    if (lock.TryTake(Child(base, kExtractLockName))) return true;
    if (std::chrono::steady_clock::now() >= deadline || (control.stopRequested && control.stopRequested())) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The moves into place, each counted for the test's cut; rolled back as a whole when one fails.
class Placement {
 public:
  Placement(const std::u16string& base, const std::u16string& work, const ExtractControl& control)
      : base_(base), work_(work), control_(control) {}

  enum class Result { Done, Failed, Cut };

  // The entries in their order; the journal's rename to done is the last step.
  Result Run(const std::vector<Entry>& entries) {
    if (Cut()) return Result::Cut;
    for (size_t i = 0; i < entries.size(); ++i) {
      const Entry& entry = entries[i];
      if (Result r = Folders(entry, entry.isFolder ? entry.parts.size() : entry.parts.size() - 1); r != Result::Done) {
        return r;
      }
      if (entry.isFolder) continue;
      const std::u16string target = Join(base_, entry.parts, entry.parts.size());
      // A rename takes a read-only file aside as it is, so a roll back gives it back unchanged.
      if (zip_files::KindOf(target) == Kind::File) {
        if (!Step(zip_files::MoveReplacing(target, extract_journal::OldFile(work_, i)))) return Result::Failed;
        if (Cut()) return Result::Cut;
      }
      if (!Step(zip_files::MoveReplacing(extract_journal::NewFile(work_, i), target))) return Result::Failed;
      zip_files::ResetAttributes(target);
      if (Cut()) return Result::Cut;
    }
    if (!Step(zip_files::MoveReplacing(Child(work_, extract_journal::kJournal), Child(work_, extract_journal::kDone)))) {
      return Result::Failed;
    }
    return Cut() ? Result::Cut : Result::Done;
  }

 private:
  Result Folders(const Entry& entry, size_t count) {
    for (size_t i = 1; i <= count; ++i) {
      const std::u16string path = Join(base_, entry.parts, i);
      if (zip_files::KindOf(path) == Kind::Folder) continue;
      if (!Step(zip_files::MakeNewFolder(path))) return Result::Failed;
      if (Cut()) return Result::Cut;
    }
    return Result::Done;
  }
  bool Step(bool done) {
    if (done) ++steps_;
    return done;
  }
  bool Cut() { return control_.cutAfterStep && control_.cutAfterStep(steps_); }

  const std::u16string& base_;
  const std::u16string& work_;
  const ExtractControl& control_;
  size_t steps_ = 0;
};

ExtractOutcome Extract(unzFile zip, const std::u16string& base, const ExtractControl& control) {
  if (zip == nullptr) return ExtractOutcome::CannotOpen;
  ZipCloser closeZip(zip);
  auto report = [&](int percent) {
    if (control.progress) control.progress(percent);
  };
  auto stopped = [&] { return control.stopRequested && control.stopRequested(); };

  std::vector<Entry> entries;
  if (ExtractOutcome read = ReadEntries(zip, control.limits, entries); read != ExtractOutcome::Done) return read;

  if (!zip_files::MakeFolder(base)) return ExtractOutcome::WriteFailed;
  zip_files::LockFile lock;
  if (!TakeLock(lock, base, control)) return stopped() ? ExtractOutcome::Stopped : ExtractOutcome::Busy;
  std::u16string keptBefore;
  RecoverLeftovers(base, &keptBefore);
  if (!keptBefore.empty()) {
    // Old files of an earlier extraction still wait there: nothing may move over them.
    if (control.keptFolder != nullptr) *control.keptFolder = keptBefore;
    return ExtractOutcome::KeptOldFiles;
  }
  for (const Entry& entry : entries) {
    if (!PathIsFree(base, entry)) return ExtractOutcome::WriteFailed;
  }
  std::u16string temporary;
  for (int attempt = 0; attempt < 100 && temporary.empty(); ++attempt) {
    const std::u16string candidate = Child(base, kExtractFolderPrefix + Number(zip_files::UniqueNumber()));
    if (zip_files::MakeNewFolder(candidate)) temporary = candidate;
  }
  if (temporary.empty()) return ExtractOutcome::WriteFailed;
  struct TemporaryRemover {
    const std::u16string& folder;
    bool keep = false;
    ~TemporaryRemover() {
      if (!keep) zip_files::RemoveFlatFolder(folder);
    }
  } removeTemporary{temporary};

  // Into the temporary folder, every entry checked and on the disk.
  size_t done = 0;
  for (int status = unzGoToFirstFile(zip); done < entries.size(); status = unzGoToNextFile(zip)) {
    if (status != UNZ_OK || stopped()) return stopped() ? ExtractOutcome::Stopped : ExtractOutcome::WriteFailed;
    if (!entries[done].isFolder) {
      unz_file_info64 info{};
      if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return ExtractOutcome::WriteFailed;
      }
      zip_files::OutputFile out(extract_journal::NewFile(temporary, done));
      const EntrySink write = [&out](const unsigned char* data, size_t size) { return out.Write(data, size); };
      EntryResult result = out.IsOpen() ? CopyEntry(zip, info, write, control.stopRequested) : EntryResult::Failed;
      if (!out.Close() && result == EntryResult::Written) result = EntryResult::Failed;
      if (result == EntryResult::TooLarge) return ExtractOutcome::TooLarge;
      if (result == EntryResult::Stopped) return ExtractOutcome::Stopped;
      if (result != EntryResult::Written) return ExtractOutcome::WriteFailed;
    }
    ++done;
    if (done < entries.size()) report(static_cast<int>(uint64_t{done} * 100 / entries.size()));
  }
  if (stopped()) return ExtractOutcome::Stopped;

  // The journal reaches the disk before the first move: from here on, an end at any moment is
  // rolled back at the next start.
  const PlacementPlan plan = Plan(base, entries);
  if (!WriteWhole(Child(temporary, extract_journal::kJournal), extract_journal::Text(plan))) {
    return ExtractOutcome::WriteFailed;
  }
  const Placement::Result placed = Placement(base, temporary, control).Run(entries);
  if (placed == Placement::Result::Cut) {
    removeTemporary.keep = true;  // as a power cut leaves it
    return ExtractOutcome::Stopped;
  }
  if (placed == Placement::Result::Done) return ExtractOutcome::Done;
  if (!extract_journal::RollBack(base, temporary, plan)) {
    // The old files that could not be put back are still in the temporary folder, and its
    // journal lets the next start try again: it must not be removed.
    removeTemporary.keep = true;
    if (control.keptFolder != nullptr) *control.keptFolder = temporary;
    return ExtractOutcome::KeptOldFiles;
  }
  return ExtractOutcome::WriteFailed;
}

// ASCII letters without case, as Windows compares the names of the data folder's files.
std::u16string FoldedName(std::u16string name) {
  for (char16_t& c : name) c = Upper(c);
  return name;
}

bool ReadEntry(unzFile zip, const std::u16string& name, const EntrySink& sink) {
  if (zip == nullptr) return false;
  ZipCloser closeZip(zip);
  std::vector<Entry> entries;
  if (ReadEntries(zip, ExtractLimits{}, entries) != ExtractOutcome::Done) return false;
  // An extraction moves the entries in their order, so of two with one name the last stays.
  const std::u16string wanted = FoldedName(name);
  size_t found = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    if (!entry.isFolder && entry.parts.size() == 1 && FoldedName(entry.parts[0]) == wanted) found = i;
  }
  if (found == entries.size()) return false;
  int status = unzGoToFirstFile(zip);
  for (size_t i = 0; i < found && status == UNZ_OK; ++i) status = unzGoToNextFile(zip);
  unz_file_info64 info{};
  if (status != UNZ_OK || unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return false;
  }
  return CopyEntry(zip, info, sink, nullptr) == EntryResult::Written;
}

}  // namespace

bool ReadZipEntryFrom(void* openFile, const std::u16string& name, const EntrySink& sink) {
  return ReadEntry(zip_files::OpenArchiveOn(openFile), name, sink);
}

bool IsSafeEntryName(const std::u16string& name) {
  Entry entry;
  return SafeParts(name, entry);
}

// The 100 comes once the temporary folder is gone: what follows it may use the folder.
ExtractOutcome ExtractZip(const std::u16string& zipPath, const std::u16string& folder, const ExtractControl& control) {
  const ExtractOutcome outcome = Extract(zip_files::OpenArchive(zipPath), folder, control);
  if (outcome == ExtractOutcome::Done && control.progress) control.progress(100);
  return outcome;
}

ExtractOutcome ExtractZipFrom(void* openFile, const std::u16string& folder, const ExtractControl& control) {
  const ExtractOutcome outcome = Extract(zip_files::OpenArchiveOn(openFile), folder, control);
  if (outcome == ExtractOutcome::Done && control.progress) control.progress(100);
  return outcome;
}

ExtractOutcome ExtractZip(const FilePath& zipPath, const FilePath& folder, const ExtractControl& control) {
  return ExtractZip(zipPath.Utf16(), folder.Utf16(), control);
}

ExtractOutcome ExtractZipFrom(void* openFile, const FilePath& folder, const ExtractControl& control) {
  return ExtractZipFrom(openFile, folder.Utf16(), control);
}

RecoveryOutcome RecoverInterruptedExtraction(const std::u16string& folder, std::u16string* keptFolder) {
  if (zip_files::KindOf(folder) != Kind::Folder) return RecoveryOutcome::Done;
  zip_files::LockFile lock;
  if (!lock.TryTake(Child(folder, kExtractLockName))) return RecoveryOutcome::Busy;
  std::u16string kept;
  RecoverLeftovers(folder, &kept);
  if (kept.empty()) return RecoveryOutcome::Done;
  if (keptFolder != nullptr) *keptFolder = kept;
  return RecoveryOutcome::KeptOldFiles;
}

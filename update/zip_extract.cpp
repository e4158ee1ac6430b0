// Two passes over the central directory: the first reads every entry's name and declared
// size and decides whether the archive may be extracted at all; only then does the second
// write. Entries are read raw and inflated here, so that an entry producing more than it
// declared is caught as it happens (the zip library would cut it off silently) and its CRC
// is checked against what was written.
#include "update/zip_extract.h"

#include <zlib.h>

#include <vector>

#include "update/zip_files.h"

namespace {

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

// A component the platform could turn into "..": Windows drops trailing dots and spaces.
bool IsDotsOnly(const std::u16string& part) {
  if (part == u".") return false;
  for (char16_t c : part) {
    if (c != u'.' && c != u' ') return false;
  }
  return true;
}

// CON, NUL, COM1 … as a component, with any extension, name a device on Windows, not a
// file below the folder.
bool IsDeviceName(const std::u16string& part) {
  std::u16string stem = part.substr(0, part.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  for (char16_t& c : stem) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL" || stem == u"CONIN$" ||
      stem == u"CONOUT$") {
    return true;
  }
  return stem.size() == 4 && (stem.compare(0, 3, u"COM") == 0 || stem.compare(0, 3, u"LPT") == 0) &&
         stem[3] >= u'0' && stem[3] <= u'9';
}

// Splits a decoded name into its components; false when it could leave the folder.
bool SafeParts(const std::u16string& name, Entry& entry) {
  if (name.empty() || name[0] == u'/' || name[0] == u'\\') return false;
  if (name.find(u':') != std::u16string::npos) return false;  // drives and alternate streams
  entry.isFolder = name.back() == u'/' || name.back() == u'\\';
  int depth = 0;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of(u"/\\", start);
    if (end == std::u16string::npos) end = name.size();
    const std::u16string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == u".") continue;
    if (IsDotsOnly(part) || IsDeviceName(part)) return false;
    entry.parts.push_back(part);
    ++depth;
  }
  return depth > 0;
}

std::u16string Join(const std::u16string& folder, const std::vector<std::u16string>& parts, size_t count) {
  std::u16string path = folder;
  for (size_t i = 0; i < count; ++i) {
    if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += zip_files::kSeparator;
    path += parts[i];
  }
  return path;
}

bool MakeFolders(const std::u16string& folder, const std::vector<std::u16string>& parts, size_t count) {
  for (size_t i = 1; i <= count; ++i) {
    if (!zip_files::MakeFolder(Join(folder, parts, i))) return false;
  }
  return true;
}

enum class EntryResult { Written, Failed, TooLarge };

// Reads the current entry raw and writes what it stands for into `out`.
EntryResult CopyEntry(unzFile zip, const unz_file_info64& info, zip_files::OutputFile& out) {
  if (info.flag & kEncryptedFlag) return EntryResult::Failed;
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
    return out.Write(data, n) ? EntryResult::Written : EntryResult::Failed;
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

}  // namespace

ExtractOutcome ExtractZip(const Text& zipPath, const Text& folder, const std::function<void(int percent)>& progress,
                          const ExtractLimits& limits) {
  auto report = [&](int percent) {
    if (progress) progress(percent);
  };
  unzFile zip = zip_files::OpenArchive(GbkToUtf16(zipPath));
  if (zip == nullptr) return ExtractOutcome::CannotOpen;
  ZipCloser closeZip(zip);

  // First pass: names and declared sizes only. An archive without entries has no first one.
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) return ExtractOutcome::CannotOpen;
  std::vector<Entry> entries;
  uint64_t declaredTotal = 0;
  bool unsafe = false;
  for (int status = global.number_entry == 0 ? UNZ_END_OF_LIST_OF_FILE : unzGoToFirstFile(zip); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(zip)) {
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
    if (!SafeParts(DecodeName(raw, info.flag), entry)) unsafe = true;  // still read on: a broken archive wins
    entry.declaredSize = entry.isFolder ? 0 : info.uncompressed_size;
    declaredTotal += entry.declaredSize;
    if (info.uncompressed_size > limits.maxTotalBytes || declaredTotal > limits.maxTotalBytes) {
      return ExtractOutcome::TooLarge;
    }
    entries.push_back(std::move(entry));
  }
  if (unsafe) return ExtractOutcome::UnsafeEntry;

  // Second pass: write.
  const std::u16string base = GbkToUtf16(folder);
  zip_files::MakeFolder(base);
  ExtractOutcome outcome = ExtractOutcome::Done;
  size_t done = 0;
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK && done < entries.size();
       status = unzGoToNextFile(zip)) {
    const Entry& entry = entries[done];
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      outcome = ExtractOutcome::WriteFailed;
      break;
    }
    const std::u16string target = Join(base, entry.parts, entry.parts.size());
    if (entry.isFolder) {
      if (!MakeFolders(base, entry.parts, entry.parts.size())) {
        outcome = ExtractOutcome::WriteFailed;
        break;
      }
    } else {
      if (!MakeFolders(base, entry.parts, entry.parts.size() - 1)) {
        outcome = ExtractOutcome::WriteFailed;
        break;
      }
      zip_files::OutputFile out(target);
      const bool opened = out.IsOpen();
      EntryResult result = opened ? CopyEntry(zip, info, out) : EntryResult::Failed;
      if (!out.Close() && result == EntryResult::Written) result = EntryResult::Failed;
      if (result != EntryResult::Written) {
        if (opened) zip_files::RemoveFile(target);  // only a file of this extraction goes
        outcome = result == EntryResult::TooLarge ? ExtractOutcome::TooLarge : ExtractOutcome::WriteFailed;
        break;
      }
    }
    zip_files::ResetAttributes(target);
    ++done;
    if (done < entries.size()) report(static_cast<int>(uint64_t{done} * 100 / entries.size()));
  }
  if (outcome == ExtractOutcome::Done && done < entries.size()) outcome = ExtractOutcome::WriteFailed;
  if (outcome != ExtractOutcome::TooLarge) report(100);
  return outcome;
}

#include "feature_list/kept_file.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool OfferedInterval(int seconds) {
  return std::find(std::begin(kKeepIntervals), std::end(kKeepIntervals), seconds) != std::end(kKeepIntervals);
}

// Reads the kept file while the caller holds the lock.
FileAccess ReadLocked(const FilePath& keptPath, KeptSettings* settings) {
  FileAccess opened;
  FavouritesFileHandle file = FavouritesFileHandle::Open(keptPath, /*forWriting=*/false, &opened);
  if (opened == FileAccess::kMissing) {
    *settings = KeptSettings{};
    return FileAccess::kOk;
  }
  if (opened != FileAccess::kOk) return opened;
  std::uint64_t size = 0;
  std::string text;
  // A file of ours is a few lines; anything far larger is not one.
  if (!file.Size(&size) || size > (1u << 20) || !file.ReadAt(0, static_cast<size_t>(size), &text)) {
    return FileAccess::kFailed;
  }
  *settings = ParseKeptFile(text);
  return FileAccess::kOk;
}

}  // namespace

FilePath KeptFilePath(const FilePath& favouritesPath) {
  const std::u16string& units = favouritesPath.Utf16();
  const size_t separator = units.find_last_of(u"/\\");
  const size_t folderEnd = separator == std::u16string::npos ? 0 : separator + 1;
  return FilePath::FromUtf16(units.substr(0, folderEnd)) + FilePath::FromUtf8("保持的收藏.txt");
}

std::string KeptFileText(const KeptSettings& settings) {
  std::string text = "interval " + std::to_string(settings.intervalSeconds) + "\r\n";
  for (const int32_t id : settings.kept) text += "kept " + std::to_string(id) + "\r\n";
  return text;
}

KeptSettings ParseKeptFile(std::string_view text) {
  KeptSettings settings;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos) continue;
    const long long number = std::strtoll(value.c_str(), nullptr, 10);
    if (key == "interval") {
      settings.intervalSeconds = OfferedInterval(static_cast<int>(number)) ? static_cast<int>(number) : kDefaultKeepInterval;
    } else if (key == "kept" && number > 0 && number <= INT32_MAX) {
      settings.kept.insert(static_cast<int32_t>(number));
    }
  }
  return settings;
}

FileAccess ReadKeptSettings(const FilePath& favouritesPath, KeptSettings* settings, std::chrono::milliseconds lockWait,
                            const std::function<void()>& betweenTries) {
  FileAccess locked;
  FavouritesFileLock lock = FavouritesFileLock::Acquire(favouritesPath, lockWait, &locked, betweenTries);
  if (locked != FileAccess::kOk) return locked;
  return ReadLocked(KeptFilePath(favouritesPath), settings);
}

FileAccess ChangeKeptSettings(const FilePath& favouritesPath, const std::function<void(KeptSettings&)>& change,
                              KeptSettings* after, std::chrono::milliseconds lockWait,
                              const std::function<void()>& betweenTries) {
  FileAccess locked;
  FavouritesFileLock lock = FavouritesFileLock::Acquire(favouritesPath, lockWait, &locked, betweenTries);
  if (locked != FileAccess::kOk) return locked;
  const FilePath keptPath = KeptFilePath(favouritesPath);
  DeleteLeftoverTemps(keptPath);
  KeptSettings settings;
  const FileAccess read = ReadLocked(keptPath, &settings);
  if (read != FileAccess::kOk) return read;
  change(settings);
  const FileAccess written = ReplaceFileAtomically(keptPath, KeptFileText(settings));
  if (written == FileAccess::kOk && after) *after = settings;
  return written;
}

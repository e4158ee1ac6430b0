#include "feature_list/kept_file.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "feature_list/favourites_format.h"
#include "support/data_folder_files.h"

namespace {

bool OfferedInterval(long long seconds) {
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

// A record id as the file writes it: 1 to 10 decimal digits, positive, within int32_t.
bool ParseId(const std::string& text, int32_t* id) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const long long number = std::strtoll(text.c_str(), nullptr, 10);
  if (number <= 0 || number > INT32_MAX) return false;
  *id = static_cast<int32_t>(number);
  return true;
}

bool IsMark(const std::string& text) {
  return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Windows does not tell the case of ASCII letters apart in a file name; Chinese characters have none.
bool SameFileName(std::u16string_view a, std::u16string_view b) {
  const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) {
           return fold(x) == fold(y);
         });
}

// "ID|all|pause MODIFIERS KEY [MARK]": a line of any other shape is left out.
void ParseHotkeyLine(const std::string& value, KeptSettings* settings) {
  std::vector<std::string> fields;
  for (size_t at = 0; at <= value.size();) {
    const size_t space = std::min(value.find(' ', at), value.size());
    fields.push_back(value.substr(at, space - at));
    at = space + 1;
  }
  if (fields.size() < 3 || fields.size() > 4) return;
  const auto number = [](const std::string& text, int low, int high, int* out) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *out = std::atoi(text.c_str());
    return *out >= low && *out <= high;
  };
  KeyCombination keys;
  if (!number(fields[1], 0, kComboAlt | kComboCtrl | kComboShift, &keys.modifiers) ||
      !number(fields[2], 1, 254, &keys.key)) {
    return;
  }
  const bool program = fields[0] == "all" || fields[0] == "pause";
  if (program) {
    if (fields.size() != 3) return;
    (fields[0] == "all" ? settings->applyAllHotkey : settings->pauseHotkey) = keys;
    return;
  }
  int32_t id = 0;
  if (!ParseId(fields[0], &id)) return;
  if (fields.size() == 4 && !IsMark(fields[3])) return;
  settings->hotkeys[id] = {keys, fields.size() == 4 ? fields[3] : std::string()};
}

}  // namespace

std::string KeptMark(const FeatureRow& record) {
  // FNV-1a, 64 bits, over each field followed by a byte no GBK text holds, so that moving
  // text from one field to the next changes the mark.
  std::uint64_t hash = 14695981039346656037ull;
  const auto add = [&hash](std::string_view bytes) {
    for (const char c : bytes) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
    hash ^= 0xFFu;
    hash *= 1099511628211ull;
  };
  add(record.功能名称);
  add(record.类型);
  for (int pair = 1; pair <= FeatureRow::kPairs; ++pair) {
    add(record.Search(pair));
    add(record.Replace(pair));
  }
  add(record.使用说明);
  static const char kDigits[] = "0123456789abcdef";
  std::string mark(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) mark[static_cast<size_t>(i)] = kDigits[hash & 0xF];
  return mark;
}

bool KeptSettings::Keeps(int32_t id, const FeatureRow& record) const {
  if (kept.count(id) == 0) return false;
  const auto mark = marks.find(id);
  return mark == marks.end() || mark->second == KeptMark(record);
}

void KeptSettings::Keep(int32_t id, const std::string& mark) {
  kept.insert(id);
  if (mark.empty()) {
    marks.erase(id);
  } else {
    marks[id] = mark;
  }
}

void KeptSettings::Drop(int32_t id) {
  kept.erase(id);
  marks.erase(id);
}

KeyCombination KeptSettings::HotkeyOf(int32_t id, const FeatureRow& record) const {
  const auto found = hotkeys.find(id);
  if (found == hotkeys.end()) return {};
  const FavouriteHotkey& hotkey = found->second;
  return hotkey.mark.empty() || hotkey.mark == KeptMark(record) ? hotkey.keys : KeyCombination{};
}

void KeptSettings::SetHotkey(int32_t id, KeyCombination keys, const std::string& mark) {
  if (keys.Empty()) {
    hotkeys.erase(id);
  } else {
    hotkeys[id] = {keys, mark};
  }
}

FilePath KeptFilePath(const FilePath& favouritesPath) {
  const std::u16string& units = favouritesPath.Utf16();
  const size_t separator = units.find_last_of(u"/\\");
  const size_t nameStart = separator == std::u16string::npos ? 0 : separator + 1;
  const std::u16string_view name = std::u16string_view(units).substr(nameStart);
  const FilePath folder = FilePath::FromUtf16(units.substr(0, nameStart));
  if (SameFileName(name, GbkToUtf16(FavouritesFileName()))) return folder + FilePath::FromUtf8(kKeptFileName);
  return FilePath::FromUtf16(units + u"." + Utf8ToUtf16(kKeptFileName));
}

std::string KeptFileText(const KeptSettings& settings) {
  std::string text = "interval " + std::to_string(settings.intervalSeconds) + "\r\n";
  for (const int32_t id : settings.kept) {
    text += "kept " + std::to_string(id) + "\r\n";
    const auto mark = settings.marks.find(id);
    if (mark != settings.marks.end()) text += "mark " + std::to_string(id) + " " + mark->second + "\r\n";
  }
  const auto combination = [](const KeyCombination& keys) {
    return std::to_string(keys.modifiers) + " " + std::to_string(keys.key);
  };
  for (const auto& [id, hotkey] : settings.hotkeys) {
    if (hotkey.keys.Empty()) continue;
    text += "hotkey " + std::to_string(id) + " " + combination(hotkey.keys);
    text += (hotkey.mark.empty() ? std::string() : " " + hotkey.mark) + "\r\n";
  }
  if (!settings.applyAllHotkey.Empty()) text += "hotkey all " + combination(settings.applyAllHotkey) + "\r\n";
  if (!settings.pauseHotkey.Empty()) text += "hotkey pause " + combination(settings.pauseHotkey) + "\r\n";
  return text;
}

KeptSettings ParseKeptFile(std::string_view text) {
  KeptSettings settings;
  std::map<int32_t, std::string> marks;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    int32_t id = 0;
    if (key == "hotkey") {
      ParseHotkeyLine(value, &settings);
      continue;
    }
    if (key == "mark") {
      const size_t second = value.find(' ');
      if (second != std::string::npos && ParseId(value.substr(0, second), &id) && IsMark(value.substr(second + 1))) {
        marks[id] = value.substr(second + 1);
      }
      continue;
    }
    if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos) continue;
    if (key == "interval") {
      const long long number = std::strtoll(value.c_str(), nullptr, 10);
      settings.intervalSeconds = OfferedInterval(number) ? static_cast<int>(number) : kDefaultKeepInterval;
    } else if (key == "kept" && ParseId(value, &id)) {
      settings.kept.insert(id);
    }
  }
  // A mark counts only with its id's "kept" line, wherever in the file that stands.
  for (const auto& [id, mark] : marks) {
    if (settings.kept.count(id) != 0) settings.marks.emplace(id, mark);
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

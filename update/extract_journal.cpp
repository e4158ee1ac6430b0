/*
 * Writes the extraction journal as text lines, reads it back, names each entry's working files,
 * and undoes a partial placement. Text writes a first line, a "D" line per new folder, an "F
 * <number> <path>" line per file and a closing "end". Parse accepts only that shape, so a journal
 * cut off mid-write is refused. RollBack works out each entry's state from which of the files
 * named by NewFile, OldFile and Join exist.
 */
#include "update/extract_journal.h"

#include <sstream>

#include "support/text.h"
#include "update/zip_files.h"

namespace extract_journal {

using zip_files::Kind;

const char16_t kJournal[] = u"journal";
const char16_t kDone[] = u"journal.done";

namespace {

// Parse requires exactly this first line and refuses a journal that starts with any other.
constexpr char kFirstLine[] = "quelmar extraction 1";

std::u16string Number(size_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

std::string Slashed(const PlacementPlan::Path& parts) {
  std::string out;
  // Components are joined with '/' in UTF-8 on every platform, e.g. {"a", "b.txt"} gives
  // "a/b.txt".
  for (const std::u16string& part : parts) out += (out.empty() ? "" : "/") + Utf16ToUtf8(part);
  return out;
}

bool Unslashed(const std::string& text, PlacementPlan::Path& parts) {
  parts.clear();
  size_t start = 0;
  for (;;) {
    const size_t slash = text.find('/', start);
    const std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // An empty component from a leading, trailing or doubled '/', or from empty text, makes the
    // whole path invalid.
    if (part.empty()) return false;
    parts.push_back(Utf8ToUtf16(part));
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

std::u16string Join(const std::u16string& folder, const PlacementPlan::Path& parts, size_t count) {
  std::u16string path = folder;
  for (size_t i = 0; i < count; ++i) {
    // No separator goes in before the first part of an empty folder, nor after a folder that
    // already ends in a slash.
    if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += zip_files::kSeparator;
    path += parts[i];
  }
  return path;
}

std::u16string Child(const std::u16string& folder, const std::u16string& name) {
  return folder + zip_files::kSeparator + name;
}

std::u16string NewFile(const std::u16string& work, size_t number) { return Child(work, Number(number) + u".new"); }

std::u16string OldFile(const std::u16string& work, size_t number) { return Child(work, Number(number) + u".old"); }

std::string Text(const PlacementPlan& plan) {
  std::string out = std::string(kFirstLine) + "\n";
  for (const PlacementPlan::Path& folder : plan.newFolders) out += "D " + Slashed(folder) + "\n";
  for (const PlacementPlan::File& file : plan.files) {
    out += "F " + std::to_string(file.number) + " " + Slashed(file.path) + "\n";
  }
  return out + "end\n";
}

bool Parse(const std::string& bytes, PlacementPlan& plan) {
  plan = {};
  std::istringstream lines(bytes);
  std::string line;
  if (!std::getline(lines, line) || line != kFirstLine) return false;
  while (std::getline(lines, line)) {
    // "end" must be the last line: any line after it, even an empty one, fails the parse.
    if (line == "end") return !std::getline(lines, line);
    PlacementPlan::Path path;
    if (line.rfind("D ", 0) == 0) {
      if (!Unslashed(line.substr(2), path)) return false;
      plan.newFolders.push_back(path);
      continue;
    }
    const size_t space = line.find(' ', 2);
    if (line.rfind("F ", 0) != 0 || space == std::string::npos || space == 2) return false;
    size_t number = 0;
    for (size_t i = 2; i < space; ++i) {
      // Checking before multiplying keeps the number below about 10^9, so it cannot overflow; e.g.
      // "F 12 a/b" gives number 12 and path {a, b}.
      if (line[i] < '0' || line[i] > '9' || number > 100000000) return false;
      number = number * 10 + static_cast<size_t>(line[i] - '0');
    }
    if (!Unslashed(line.substr(space + 1), path)) return false;
    plan.files.push_back({number, path});
  }
  return false;  // no "end": the journal was cut off while it was written, before any move
}

// Every step leaves a state that the next run of this function reads the same way: the new
// file goes back to "<n>.new" before the old one takes its place again.
bool RollBack(const std::u16string& folder, const std::u16string& work, const PlacementPlan& plan) {
  bool whole = true;
  // The files are undone in the reverse of the order they were moved.
  for (auto file = plan.files.rbegin(); file != plan.files.rend(); ++file) {
    const std::u16string target = Join(folder, file->path, file->path.size());
    const std::u16string fresh = NewFile(work, file->number), old = OldFile(work, file->number);
    // A missing "<n>.new" with a file at the target means the new file was put in place, so it
    // goes back first to free the old file's place.
    if (zip_files::KindOf(fresh) != Kind::File && zip_files::KindOf(target) == Kind::File &&
        !zip_files::MoveReplacing(target, fresh)) {
      whole = false;
      // The target still holds the new file, so the old one is not restored and the result is
      // reported incomplete.
      continue;
    }
    if (zip_files::KindOf(old) == Kind::File && !zip_files::MoveReplacing(old, target)) whole = false;
  }
  for (auto made = plan.newFolders.rbegin(); made != plan.newFolders.rend(); ++made) {
    // Reverse creation order removes inner folders before their parents, and a folder that cannot
    // be removed does not change the result.
    zip_files::RemoveEmptyFolder(Join(folder, *made, made->size()));
  }
  return whole;
}

}  // namespace extract_journal

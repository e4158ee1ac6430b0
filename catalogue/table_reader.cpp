/*
 * Reads the program's carried tables and runs regular expressions over them, adding to a
 * per-thread read count each time a table is read or searched, so a test can tell whether work
 * went on after a stop. TableMatches runs one pattern over one text when it is built and then
 * hands out groups by 1-based match and group numbers. The item-code lookups all search one copy
 * of ItemCodeTable, read on first use. ItemsOfLength also keeps the entries of each length it has
 * been asked for, behind a mutex.
 */
#include "catalogue/table_reader.h"

#include <map>
#include <mutex>

#include "data/carried_data.h"
#include "support/unicode_hex.h"

namespace {
// thread_local gives each thread its own count, so generators running on other threads do not
// change what a test on this thread sees.
thread_local std::size_t tableReads = 0;
}  // namespace

Text Gbk(std::string_view utf8) { return Utf8ToGbk(utf8); }

std::size_t TableReadsOnThisThread() { return tableReads; }

Text TableText(std::string_view name) {
  ++tableReads;
  return Text(CarriedTable(name));
}

TableMatches::TableMatches(const Text& pattern, const Text& subject) {
  ++tableReads;
  // When CreateAndExecute fails, count_ stays 0, so Sub returns empty text for every match number.
  if (regex_.CreateAndExecute(pattern, subject)) count_ = regex_.MatchCount();
}

TableMatches TableMatches::OfTable(std::string_view table, const Text& pattern) {
  return TableMatches(pattern, TableText(table));
}

Text TableMatches::Sub(int match, int group) const {
  if (match < 1 || match > count_) return Text();
  return regex_.SubMatchText(match, group);
}

std::vector<Text> SplitLines(const Text& text) {
  std::vector<Text> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    // For example, "a\r\nb" gives "a" and "b", and "a\r\n" gives "a" and "", because start becomes
    // 3, which is the text's size, and substr(3) is empty.
    std::size_t end = text.find("\r\n", start);
    if (end == Text::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
}

namespace {
// The function-local static is built once, thread-safely, on the first call, so only that call
// adds to the read count; later lookups add theirs through TableMatches.
const Text& ItemCodeTableText() {
  // Read once: every code-swap section runs several patterns over it.
  static const Text table = TableText("ItemCodeTable");
  return table;
}
}  // namespace

ItemLookup LookUpItem(const Text& name) {
  // The pattern is not anchored at the start of a line, so it matches any item name that ends with
  // `name`, and only the first match in table order is read.
  TableMatches m(name + "--\\[(\\d+)\\]--(.*?)\\r", ItemCodeTableText());
  return {m.Sub(1, 1), m.Sub(1, 2)};
}

Text LookUpItemCode(const Text& name, const Text& length) {
  TableMatches m(name + "--\\[" + length + "\\]--(.*?)\\r", ItemCodeTableText());
  return m.Sub(1, 1);
}

std::vector<ItemEntry> ItemsOfLength(const Text& length) {
  ++tableReads;  // also when the lines come from the cache below
  // The table never changes, and a whole catalogue run asks for the same few lengths
  // dozens of times: each length is read from the table once.
  static std::mutex mutex;
  static std::map<Text, std::vector<ItemEntry>> byLength;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The lock is not held during the table pass, so two threads asking for the same new length
    // may both scan. emplace keeps the first list stored, and both calls return equal lists.
    auto found = byLength.find(length);
    // This returns a copy, so a caller cannot alter the cached list.
    if (found != byLength.end()) return found->second;
  }
  TableMatches m("(.*?)--\\[" + length + "\\]--(.*?)\\r", ItemCodeTableText());
  std::vector<ItemEntry> items;
  items.reserve(m.Count());
  for (int i = 1; i <= m.Count(); ++i) items.push_back({m.Sub(i, 1), m.Sub(i, 2)});
  std::lock_guard<std::mutex> lock(mutex);
  byLength.emplace(length, items);
  return items;
}

Text UnicodeForm(const Text& text) { return UnicodeHexEncode(text); }

Text RunOfS(std::size_t length) { return Text(length, 's'); }

bool SectionRuns(const Text& key, const Text& sectionKey, bool accumulate, const Text& allKey) {
  // Checking allKey for empty first stops an empty key from counting as the all-key when the
  // category has none.
  return accumulate || key == sectionKey || (!allKey.empty() && key == allKey);
}

void ClearPairs(FeatureRow& row) {
  // Pairs are numbered from 1 to kPairs, as Search and Replace take them.
  for (int pair = 1; pair <= FeatureRow::kPairs; ++pair) {
    row.Search(pair).clear();
    row.Replace(pair).clear();
  }
}

// SHARED by every catalogue generator: the table-driven ones and the code-swap ones.
// Other generator files build on this interface; extend it, do not change it.
//
// Generators read their carried tables through RegexObject: one pattern over one table,
// every match in table order, case-insensitive, global and multi-line. "." stops at LF
// and the patterns end in "\r", so a table line without its CR is never matched, and a
// pattern that begins with "(.*?)" starts its match at the beginning of a line.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

#include "catalogue/feature_row.h"
#include "catalogue/generators.h"
#include "support/regex_object.h"
#include "support/text.h"

// GBK text of a UTF-8 text written in this source tree (names, fixed words).
Text Gbk(std::string_view utf8);

// The carried table `name` as text (empty for an unknown name).
Text TableText(std::string_view name);

// How often this thread has read a carried table: a table's text, a pattern pass over
// one, the lines of one code length. A stopped generator reads none, so a test takes
// the count at the stop and compares it afterwards.
std::size_t TableReadsOnThisThread();

// Every match of one pattern in one text, read by 1-based match and group numbers.
// A pattern that fails to compile finds nothing.
class TableMatches {
 public:
  TableMatches(const Text& pattern, const Text& subject);
  // The pattern over the carried table `table`.
  static TableMatches OfTable(std::string_view table, const Text& pattern);

  int Count() const { return count_; }
  // Group `group` of match `match`; empty text beyond the last match or group.
  Text Sub(int match, int group) const;

 private:
  RegexObject regex_;
  int count_ = 0;
};

// The lines of a list, split at CR LF. Empty text gives no lines; a text that ends in
// CR LF gives an empty last line.
std::vector<Text> SplitLines(const Text& text);

// ---- ItemCodeTable ----------------------------------------------------------------
// One line of ItemCodeTable: name "--[" length "]--" code.
struct ItemEntry {
  Text name;
  Text code;
};

// The code length and code of the first line whose item name ends with `name`
// (pattern name + "--\[(\d+)\]--(.*?)\r"); both empty when there is none.
struct ItemLookup {
  Text length;
  Text code;
};
ItemLookup LookUpItem(const Text& name);

// The code of the first line of code length `length` whose item name ends with `name`
// (pattern name + "--\[" + length + "\]--(.*?)\r"); empty when there is none.
Text LookUpItemCode(const Text& name, const Text& length);

// Every line of code length `length` (decimal text), in table order
// (pattern "(.*?)--\[" + length + "\]--(.*?)\r").
std::vector<ItemEntry> ItemsOfLength(const Text& length);

// ---- value forms ------------------------------------------------------------------
// The Unicode form of a text: its UTF-16LE bytes as upper-case hexadecimal pairs
// separated by single spaces, no terminator ("中" is "2D 4E"; empty text gives "").
Text UnicodeForm(const Text& text);

// A text of `length` lower-case letters "s": it blanks out a code of that length.
Text RunOfS(std::size_t length);

// ---- sections and rows ------------------------------------------------------------
// Whether a section runs: `key` is its own key or the category's all-key (when the
// category has one), or the generator accumulates.
bool SectionRuns(const Text& key, const Text& sectionKey, bool accumulate,
                 const Text& allKey = Text());

// Empties the five search/replace pairs of the working row.
void ClearPairs(FeatureRow& row);

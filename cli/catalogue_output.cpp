/*
 * Turns CATEGORY [ENTRY] arguments into catalogue rows by replaying what selecting them does:
 * OnCategoryChanged first, then OnSubFeatureChanged for the entry. It then prints the rows, either
 * as TAB-separated lines or as JSON objects. Arguments come in as UTF-8 and are converted to GBK
 * to match the catalogue's texts, and every printed text is converted back to UTF-8.
 * SelectedRowNamed builds on SelectedRows. TakeJsonFlag is meant to run first, so that "--json" is
 * gone before the remaining arguments are read as the selection.
 */
#include "cli/catalogue_output.h"

#include <algorithm>
#include <cstdio>

#include "catalogue/generate_all.h"
#include "catalogue/selection.h"

namespace {
// Escaping these four characters keeps each row on one line with TAB as the only separator, so a
// field holding a TAB prints as a backslash followed by t. Other control characters are copied
// unchanged.
std::string Escaped(const Text& gbk) {
  std::string out;
  for (char c : GbkToUtf8(gbk)) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string JsonString(const Text& gbk) {
  std::string out = "\"";
  for (char c : GbkToUtf8(gbk)) {
    // Comparing as unsigned keeps UTF-8 bytes of 0x80 and above out of the control-character
    // branch where char is signed, so they are copied as they are.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The fields in output order, with their names.
std::vector<std::pair<const char*, const Text*>> Fields(const FeatureRow& row) {
  // Indexed by pair - 1. Two leading fields, ten pair fields and the instructions field make the
  // thirteen fields. The pointers refer into `row`, so they are valid only while `row` lives.
  static const char* const kPairNames[5][2] = {{"搜索1", "替换1"}, {"搜索2", "替换2"}, {"搜索3", "替换3"},
                                               {"搜索4", "替换4"}, {"搜索5", "替换5"}};
  std::vector<std::pair<const char*, const Text*>> fields = {{"功能名称", &row.功能名称},
                                                             {"类型", &row.类型}};
  for (int pair = 1; pair <= FeatureRow::kPairs; ++pair) {
    fields.push_back({kPairNames[pair - 1][0], &row.Search(pair)});
    fields.push_back({kPairNames[pair - 1][1], &row.Replace(pair)});
  }
  fields.push_back({"使用说明", &row.使用说明});
  return fields;
}
}  // namespace

bool SelectedRows(const std::vector<std::string>& args, std::vector<FeatureRow>& rows,
                  std::string& error) {
  if (args.size() > 2) {
    error = "too many arguments";
    return false;
  }
  const Text category = Utf8ToGbk(args.empty() ? "全部功能" : args[0]);
  if (!CategoryNamed(category)) {
    error = "no category '" + GbkToUtf8(category) + "'";
    return false;
  }
  // The start that the category gives is the default. A chosen entry replaces it only when
  // selecting that entry yields a start of its own.
  const SelectionResponse onCategory = OnCategoryChanged(kCategoryCount, category);
  std::optional<GeneratorStart> start = onCategory.start;
  if (args.size() == 2) {
    const Text entry = Utf8ToGbk(args[1]);
    const std::vector<Text>& entries = onCategory.subFeatures;
    // The entry must equal one of the category's sub-features exactly, and its position in the
    // list is passed on as the selected index.
    const auto found = std::find(entries.begin(), entries.end(), entry);
    if (found == entries.end()) {
      error = "no entry '" + args[1] + "' in " + args[0];
      return false;
    }
    const SelectionResponse onEntry = OnSubFeatureChanged(
        static_cast<int>(entries.size()), category, entry, static_cast<int>(found - entries.begin()));
    // 全部功能 and 基础修改 keep the run their category started
    if (onEntry.start) start = onEntry.start;
  }
  // A selection that starts no generator is still a success, with no rows.
  rows = start ? GenerateRows(*start) : std::vector<FeatureRow>();
  return true;
}

bool SelectedRowNamed(const std::string& name, const std::vector<std::string>& selectionArgs,
                      FeatureRow& row, std::string& error) {
  std::vector<FeatureRow> rows;
  if (!SelectedRows(selectionArgs, rows, error)) return false;
  const Text wanted = Utf8ToGbk(name);
  // When several rows share the name, the first one in catalogue order is taken.
  const auto found = std::find_if(rows.begin(), rows.end(),
                                  [&](const FeatureRow& r) { return r.功能名称 == wanted; });
  if (found == rows.end()) {
    error = "no feature named " + name;
    return false;
  }
  row = *found;
  return true;
}

bool TakeJsonFlag(std::vector<std::string>& args) {
  // Only the first "--json" is removed; a second one stays in args.
  const auto flag = std::find(args.begin(), args.end(), "--json");
  if (flag == args.end()) return false;
  args.erase(flag);
  return true;
}

void PrintRows(const std::vector<FeatureRow>& rows, bool json, bool markCannotApply) {
  std::string out;
  for (const FeatureRow& row : rows) {
    bool first = true;
    out += json ? "{" : "";
    for (const auto& [name, value] : Fields(row)) {
      if (!first) out += json ? "," : "\t";
      first = false;
      // The field names are UTF-8 literals, so they are converted to GBK first, because JsonString
      // converts its input from GBK.
      out += json ? JsonString(Utf8ToGbk(name)) + ":" + JsonString(*value) : Escaped(*value);
    }
    if (markCannotApply) {
      if (json) {
        out += row.cannotApply ? ",\"cannotApply\":true" : ",\"cannotApply\":false";
      } else {
        // In text mode the extra field is always written, even when empty, so every row has the
        // same number of columns.
        out += row.cannotApply ? "\tcannot apply" : "\t";
      }
    }
    out += json ? "}\n" : "\n";
  }
  // All rows are built into one string and written to stdout with a single call.
  std::fwrite(out.data(), 1, out.size(), stdout);
}

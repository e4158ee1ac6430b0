// quelmar-cli as a real program against what the libraries themselves give: `find` prints
// exactly the addresses where a target planted the value, and `catalogue` and `search`
// print exactly the rows that the catalogue generates for a selection (the search box's
// choice among them), in both output forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/categories.h"
#include "catalogue/generate_all.h"
#include "catalogue/selection.h"
#include "feature_list/first_letter_search.h"
#include "tests/engine/child_process.h"
#include "tests/engine/memory_target.h"
#include "tests/gbk_literal.h"

namespace {

struct CliRun {
  int status = -1;
  std::vector<std::string> lines;  // standard output
  std::string err;
};

CliRun RunCli(const std::vector<std::string>& args) {
  CliRun run;
  const std::string errPath = (std::filesystem::temp_directory_path() / "quelmar_cli_catalogue_stderr.txt").string();
  ChildProcess child(HelperProgramPath("quelmar-cli"), args, errPath);
  if (!child.Started()) {
    run.err = child.StartError();
    return run;
  }
  std::string line;
  while (child.ReadLine(line)) run.lines.push_back(line);
  run.status = child.Finish();
  run.err = ReadWholeFile(errPath);
  return run;
}

std::string Hex(uint64_t address) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(address));
  return text;
}

TEST(CliFind, PrintsThePlantedAddressesOfATextAndADouble) {
  MemoryTarget target;
  ASSERT_TRUE(target.Ready()) << target.Problem();
  const std::string pid = std::to_string(target.Pid());

  // The text is planted once, nowhere else in the target.
  const CliRun text = RunCli({"find", "--pid", pid, "--type", "文本型", "FeatureSearchOne"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.lines, std::vector<std::string>{Hex(target.Plant("apply1").address)}) << text.err;

  // 1.5 (written full-width, as a user may type it) is a common value: the planted copy is
  // among the addresses, in order, and every address printed holds its eight bytes.
  const CliRun dbl = RunCli({"find", "--pid", pid, "--type", "双浮点数", "１．５"});
  EXPECT_EQ(dbl.status, 0) << dbl.err;
  const std::string oneAndAHalf("\0\0\0\0\0\0\xf8\x3f", 8);
  EXPECT_NE(std::find(dbl.lines.begin(), dbl.lines.end(), Hex(target.Plant("double15").address)), dbl.lines.end())
      << dbl.lines.size() << " addresses";
  uint64_t previous = 0;
  for (const std::string& line : dbl.lines) {
    const uint64_t address = std::strtoull(line.c_str(), nullptr, 16);
    EXPECT_EQ(Hex(address), line);
    EXPECT_GT(address, previous) << line;
    EXPECT_EQ(target.ReadBack(address, 8), oneAndAHalf) << line;
    previous = address;
  }
}

// The printed forms, field by field: TAB-separated with TAB, CR, LF and backslash escaped;
// or one JSON object per row.
std::vector<std::string> Fields(const FeatureRow& row) {
  std::vector<std::string> fields = {GbkToUtf8(row.功能名称), GbkToUtf8(row.类型)};
  for (int pair = 1; pair <= FeatureRow::kPairs; ++pair) {
    fields.push_back(GbkToUtf8(row.Search(pair)));
    fields.push_back(GbkToUtf8(row.Replace(pair)));
  }
  fields.push_back(GbkToUtf8(row.使用说明));
  return fields;
}

std::string PlainLine(const FeatureRow& row) {
  std::string line;
  for (const std::string& field : Fields(row)) {
    std::string escaped;
    for (const char c : field) {
      if (c == '\t') escaped += "\\t";
      else if (c == '\r') escaped += "\\r";
      else if (c == '\n') escaped += "\\n";
      else if (c == '\\') escaped += "\\\\";
      else escaped += c;
    }
    line += escaped + "\t";
  }
  line.pop_back();
  return line;
}

std::string JsonText(const std::string& utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonLine(const FeatureRow& row) {
  static const char* const kNames[] = {"功能名称", "类型", "搜索1", "替换1", "搜索2", "替换2", "搜索3",
                                       "替换3", "搜索4", "替换4", "搜索5", "替换5", "使用说明"};
  const std::vector<std::string> fields = Fields(row);
  std::string line = "{";
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + JsonText(kNames[i]) + ":" + JsonText(fields[i]);
  return line + "}";
}

std::vector<std::string> Printed(const std::vector<FeatureRow>& rows, bool json) {
  std::vector<std::string> lines;
  for (const FeatureRow& row : rows) lines.push_back(json ? JsonLine(row) : PlainLine(row));
  return lines;
}

// The rows that selecting the category (and the entry at entryIndex, when given) produces.
std::vector<FeatureRow> CatalogueRows(Category category, int entryIndex = -1) {
  const SelectionResponse onCategory = OnCategoryChanged(kCategoryCount, CategoryName(category));
  std::optional<GeneratorStart> start = onCategory.start;
  if (entryIndex >= 0) {
    const std::vector<Text>& entries = onCategory.subFeatures;
    const SelectionResponse onEntry = OnSubFeatureChanged(static_cast<int>(entries.size()), CategoryName(category),
                                                          entries.at(entryIndex), entryIndex);
    if (onEntry.start) start = onEntry.start;
  }
  return start ? GenerateRows(*start) : std::vector<FeatureRow>();
}

TEST(CliCatalogue, PrintsTheRowsTheCatalogueGeneratesForASelection) {
  const std::vector<FeatureRow> all = CatalogueRows(Category::All);
  ASSERT_GT(all.size(), 100u);
  const std::vector<Text> petEntries = SubFeatureEntries(Category::Pet);
  ASSERT_GE(petEntries.size(), 2u);
  const std::vector<FeatureRow> pet = CatalogueRows(Category::Pet, 1);
  ASSERT_FALSE(pet.empty());
  ASSERT_NE(pet, all);
  const std::string petCategory = GbkToUtf8(CategoryName(Category::Pet));
  const std::string petEntry = GbkToUtf8(petEntries[1]);
  struct Case {
    std::vector<std::string> args;
    const std::vector<FeatureRow>& rows;
  } cases[] = {
      {{"catalogue"}, all},
      {{"catalogue", "全部功能"}, all},
      {{"catalogue", petCategory, petEntry}, pet},
  };
  for (const Case& c : cases) {
    for (const bool json : {false, true}) {
      std::vector<std::string> args = c.args;
      if (json) args.insert(args.begin() + 1, "--json");
      const CliRun run = RunCli(args);
      const std::string what = args.size() > 2 ? args.back() : args[0] + (json ? " --json" : "");
      EXPECT_EQ(run.status, 0) << what << ": " << run.err;
      EXPECT_EQ(run.lines, Printed(c.rows, json)) << what;
    }
  }
  const CliRun unknown = RunCli({"catalogue", "没有这个分类"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(unknown.lines.empty());
  EXPECT_NE(unknown.err.find("no category"), std::string::npos) << unknown.err;
}

TEST(CliSearch, PrintsTheRowsTheSearchBoxFindsAmongTheGeneratedOnes) {
  const std::vector<FeatureRow> all = CatalogueRows(Category::All);
  const std::vector<FeatureRow> pet = CatalogueRows(Category::Pet, 1);
  ASSERT_FALSE(pet.empty());
  // A keyword from a generated row's own name (its first two characters), so that the
  // search finds at least that row; and a first-letter keyword.
  const auto named = std::find_if(pet.begin(), pet.end(), [](const FeatureRow& row) {
    const Text& n = row.功能名称;
    return n.size() >= 4 && static_cast<unsigned char>(n[0]) >= 0x81 && static_cast<unsigned char>(n[2]) >= 0x81 &&
           ContainsHanzi(n.substr(0, 4));
  });
  ASSERT_NE(named, pet.end());
  const std::string hanzi = GbkToUtf8(named->功能名称.substr(0, 4));
  const std::string petCategory = GbkToUtf8(CategoryName(Category::Pet));
  const std::string petEntry = GbkToUtf8(SubFeatureEntries(Category::Pet)[1]);
  struct Case {
    std::vector<std::string> args;  // after "search"
    Text keyword;
    const std::vector<FeatureRow>& rows;
  } cases[] = {
      {{hanzi}, G(hanzi), all},
      {{" " + hanzi + "　"}, G(hanzi), all},  // spaces around it, ASCII and full-width, are trimmed
      {{hanzi, petCategory, petEntry}, G(hanzi), pet},
      {{"qlg"}, "qlg", all},
  };
  for (const Case& c : cases) {
    const std::vector<FeatureRow> expected = SearchFeatures(c.keyword, c.rows);
    ASSERT_FALSE(expected.empty()) << c.args[0];
    ASSERT_LT(expected.size(), all.size()) << c.args[0];
    for (const bool json : {false, true}) {
      std::vector<std::string> args = {"search"};
      if (json) args.push_back("--json");
      args.insert(args.end(), c.args.begin(), c.args.end());
      const CliRun run = RunCli(args);
      EXPECT_EQ(run.status, 0) << c.args[0] << ": " << run.err;
      EXPECT_EQ(run.lines, Printed(expected, json)) << c.args[0] << (json ? " --json" : "");
    }
  }
  // The search box's grey cue is no keyword: the whole selection.
  const CliRun cue = RunCli({"search", GbkToUtf8(CueText())});
  EXPECT_EQ(cue.status, 0) << cue.err;
  EXPECT_EQ(cue.lines, Printed(all, false));
}

}  // namespace

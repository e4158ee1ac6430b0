#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/update/zip_writer.h"
#include "update/zip_extract.h"

namespace fs = std::filesystem;

namespace {

Text PathText(const fs::path& p) { return Utf16ToGbk(p.u16string()); }

fs::path U8(const char* utf8) { return fs::path(Utf8ToUtf16(utf8)); }

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file and folder below `root`, relative, sorted.
std::vector<std::u16string> Listing(const fs::path& root) {
  std::vector<std::u16string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.push_back(fs::relative(e.path(), root).u16string());
  std::sort(out.begin(), out.end());
  return out;
}

// A fresh folder with the zip beside an empty target folder.
class ZipExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() / ("quelmar_zip_" + std::string(info->name()) + "_" +
                                         std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF));
    fs::remove_all(root_);
    fs::create_directories(root_ / "out");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  ExtractOutcome Extract(const std::vector<ZipEntrySpec>& entries, const ExtractLimits& limits = {}) {
    EXPECT_TRUE(ZipWriter::Write(zip(), entries));
    progress_.clear();
    return ExtractZip(PathText(zip()), PathText(out()), [this](int p) { progress_.push_back(p); }, limits);
  }

  fs::path zip() const { return root_ / "package.zip"; }
  fs::path out() const { return root_ / "out"; }
  fs::path root_;
  std::vector<int> progress_;
};

TEST_F(ZipExtractTest, NamesFoldersAndProgress) {
  const std::string gbkName = Utf8ToGbk("图片/说明.txt");
  const ExtractOutcome outcome = Extract({
      {"readme.txt", "stored text", false, false},
      {"中文/文件.txt", "UTF-8 named", true, true},
      {gbkName, "GBK named", false, true},
      {"empty/", "", false, false},
      {"a/b/c/deep.bin", std::string(200000, 'x') + "end", false, true},
  });
  EXPECT_EQ(outcome, ExtractOutcome::Done);
  EXPECT_EQ(ReadAll(out() / "readme.txt"), "stored text");
  EXPECT_EQ(ReadAll(out() / U8("中文") / U8("文件.txt")), "UTF-8 named");
  EXPECT_EQ(ReadAll(out() / U8("图片") / U8("说明.txt")), "GBK named");
  EXPECT_TRUE(fs::is_directory(out() / "empty"));
  EXPECT_EQ(ReadAll(out() / "a" / "b" / "c" / "deep.bin"), std::string(200000, 'x') + "end");
  // Each entry but the last, then exactly one 100.
  EXPECT_EQ(progress_, (std::vector<int>{20, 40, 60, 80, 100}));
}

TEST_F(ZipExtractTest, ProgressTruncatesAndEndsWithOneHundred) {
  std::vector<ZipEntrySpec> entries;
  for (int i = 0; i < 7; ++i) entries.push_back({"f" + std::to_string(i), "x", false, i % 2 == 0});
  EXPECT_EQ(Extract(entries), ExtractOutcome::Done);
  EXPECT_EQ(progress_, (std::vector<int>{14, 28, 42, 57, 71, 85, 100}));
  // The zip reader opens no archive without entries: nothing to extract, and no 100.
  EXPECT_EQ(Extract({}), ExtractOutcome::CannotOpen);
  EXPECT_TRUE(progress_.empty());
}

TEST_F(ZipExtractTest, ReplacesAnExistingFile) {
  {
    std::ofstream old(out() / "Varneth3.exe", std::ios::binary);
    old << "an older and longer program file";
  }
  fs::permissions(out() / "Varneth3.exe", fs::perms::owner_read, fs::perm_options::replace);  // read-only
  EXPECT_EQ(Extract({{"Varneth3.exe", "new", false, true}}), ExtractOutcome::Done);
  EXPECT_EQ(ReadAll(out() / "Varneth3.exe"), "new");
  EXPECT_TRUE((fs::status(out() / "Varneth3.exe").permissions() & fs::perms::owner_write) != fs::perms::none);
}

TEST_F(ZipExtractTest, UnsafeNamesRefuseTheWholeArchive) {
  const char* const names[] = {"../x",     "a/../../x", "/abs",       "\\abs",     "C:x",    "C:\\x",
                               "a\\..\\..\\x", "a/..",     "..",         "x/../../y", "a:b",    "ok/.. /x",
                               "a/.../x",  "\\\\server\\share\\x", "CON", "a/nul.txt", "com1", "Lpt9.zip/x",
                               "aux .txt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // A harmless entry first: nothing at all may be written.
    EXPECT_EQ(Extract({{"first.txt", "1", false, true}, {name, "evil", false, true}}), ExtractOutcome::UnsafeEntry);
    EXPECT_TRUE(progress_.empty());
    EXPECT_TRUE(Listing(out()).empty());
    EXPECT_FALSE(fs::exists(root_ / "x"));
    EXPECT_FALSE(fs::exists(root_.parent_path() / "x"));
    // The same name flagged as UTF-8.
    EXPECT_EQ(Extract({{name, "evil", true, false}}), ExtractOutcome::UnsafeEntry);
    EXPECT_TRUE(Listing(out()).empty());
  }
  // Dots inside names, "." components and names that only begin like devices are fine.
  EXPECT_EQ(Extract({{"./a..b/c.d", "ok", false, true}, {"console/com10.txt", "c", false, true}}),
            ExtractOutcome::Done);
  EXPECT_EQ(ReadAll(out() / "a..b" / "c.d"), "ok");
  EXPECT_EQ(ReadAll(out() / "console" / "com10.txt"), "c");
}

TEST_F(ZipExtractTest, LimitsOnDeclaredSizesAndEntries) {
  ExtractLimits limits;
  limits.maxTotalBytes = 1000;
  limits.maxEntries = 3;
  EXPECT_EQ(Extract({{"a", std::string(600, 'a'), false, true}, {"b", std::string(401, 'b'), false, true}}, limits),
            ExtractOutcome::TooLarge);
  EXPECT_TRUE(progress_.empty());
  EXPECT_TRUE(Listing(out()).empty());
  EXPECT_EQ(Extract({{"a", std::string(600, 'a'), false, true}, {"b", std::string(400, 'b'), false, true}}, limits),
            ExtractOutcome::Done);
  fs::remove_all(out());
  EXPECT_EQ(Extract({{"1", "", false, true}, {"2", "", false, true}, {"3", "", false, true}, {"4", "", false, true}},
                    limits),
            ExtractOutcome::TooLarge);
  EXPECT_TRUE(progress_.empty());
  EXPECT_TRUE(Listing(out()).empty());
}

TEST_F(ZipExtractTest, AnEntryInflatingBeyondItsDeclaredSizeStops) {
  for (bool deflate : {true, false}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    ZipEntrySpec bomb{"bomb.bin", std::string(5 << 20, '\0'), false, deflate};
    bomb.declaredSize = 1024;  // claims a kilobyte
    EXPECT_EQ(Extract({{"before.txt", "kept", false, true}, bomb, {"after.txt", "never", false, true}}),
              ExtractOutcome::TooLarge);
    EXPECT_EQ(progress_, (std::vector<int>{33}));  // no 100
    EXPECT_FALSE(fs::exists(out() / "bomb.bin"));
    EXPECT_FALSE(fs::exists(out() / "after.txt"));
    EXPECT_EQ(ReadAll(out() / "before.txt"), "kept");
    fs::remove_all(out());
  }
}

TEST_F(ZipExtractTest, AnEntryThatCannotBeWrittenStopsWithOneHundred) {
  fs::create_directories(out() / "blocked");  // a folder where a file should go
  EXPECT_EQ(Extract({{"first.txt", "1", false, true}, {"blocked", "x", false, true}, {"third.txt", "3", false, true}}),
            ExtractOutcome::WriteFailed);
  EXPECT_EQ(progress_, (std::vector<int>{33, 100}));
  EXPECT_TRUE(fs::is_directory(out() / "blocked"));
  EXPECT_FALSE(fs::exists(out() / "third.txt"));

  // Data that does not match its CRC, or fewer bytes than declared, is no written entry
  // either: its file goes, and the extraction still ends with its 100.
  for (bool deflate : {true, false}) {
    ZipEntrySpec wrongCrc{"crc.bin", "abcdef", false, deflate};
    wrongCrc.badCrc = true;
    EXPECT_EQ(Extract({wrongCrc}), ExtractOutcome::WriteFailed);
    EXPECT_EQ(progress_, (std::vector<int>{100}));
    EXPECT_FALSE(fs::exists(out() / "crc.bin"));
    ZipEntrySpec shorter{"short.bin", "abc", false, deflate};
    shorter.declaredSize = 10;
    EXPECT_EQ(Extract({shorter}), ExtractOutcome::WriteFailed);
    EXPECT_EQ(progress_, (std::vector<int>{100}));
    EXPECT_FALSE(fs::exists(out() / "short.bin"));
  }
}

TEST_F(ZipExtractTest, UnreadableArchives) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"missing", ""}, {"not a zip", "this is not a zip file at all"}, {"empty file", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(zip());
    if (std::string(c.name) != "missing") {
      std::ofstream f(zip(), std::ios::binary);
      f << c.bytes;
    }
    progress_.clear();
    EXPECT_EQ(ExtractZip(PathText(zip()), PathText(out()), [this](int p) { progress_.push_back(p); }),
              ExtractOutcome::CannotOpen);
    EXPECT_TRUE(progress_.empty());
    EXPECT_TRUE(Listing(out()).empty());
  }
  // A zip under a Chinese name opens (the path goes to the platform whole).
  const fs::path chinese = root_ / U8("更新包.zip");
  ASSERT_TRUE(ZipWriter::Write(chinese, {{"a.txt", "a", false, true}}));
  EXPECT_EQ(ExtractZip(PathText(chinese), PathText(root_ / U8("目标")), nullptr), ExtractOutcome::Done);
  EXPECT_EQ(ReadAll(root_ / U8("目标") / "a.txt"), "a");
}

}  // namespace

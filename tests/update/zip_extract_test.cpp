#ifdef _WIN32
#include <io.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <vector>

#include "feature_list/favourites_format.h"
#include "feature_list/kept_file.h"
#include "support/data_folder_files.h"
#include "tests/update/zip_writer.h"
#include "update/data_folder_names.h"
#include "update/zip_extract.h"
#include "update/zip_files.h"
#ifdef _WIN32
#include "update/kept_release_win32.h"
#endif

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
    RemoveTree(root_);
    fs::create_directories(root_ / "out");
  }
  void TearDown() override { RemoveTree(root_); }
  // Some tests make files read-only, which Windows will not delete as they are.
  static void RemoveTree(const fs::path& root) {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root, ignored);
  }

  ExtractOutcome Extract(const std::vector<ZipEntrySpec>& entries, const ExtractLimits& limits = {}) {
    EXPECT_TRUE(ZipWriter::Write(zip(), entries));
    progress_.clear();
    ExtractControl control;
    control.progress = [this](int p) { progress_.push_back(p); };
    control.limits = limits;
    return ExtractZip(PathText(zip()), PathText(out()), control);
  }
  // Nothing of an extraction may stay behind but what was asked for: no temporary folder.
  void ExpectNoTemporaryFolder() {
    for (const auto& e : fs::directory_iterator(out())) {
      EXPECT_NE(e.path().filename().string().rfind(".extract-", 0), 0u) << e.path();
    }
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
  ExpectNoTemporaryFolder();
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
  const std::string names[] = {
      "../x", "a/../../x", "/abs", "\\abs", "C:x", "C:\\x", "a\\..\\..\\x", "a/..", "..", "x/../../y", "a:b",
      "ok/.. /x", "a/.../x", "\\\\server\\share\\x",
      // Cut at the NUL by the file system, "..\0/x" would be the folder's parent.
      std::string("..\0/x", 5), std::string("a\0b", 3), std::string("ok\0", 3),
      "tab\there", "line\nfeed", "bell\x07", "esc\x1b/x", "del/\x1f",
      "a<b", "a>b", "a\"b", "a|b", "a?b", "a*b", "dir*/x",
      "dot.", "dir./x", "space ", "dir /x", "./x", "a/./x",
      "CON", "a/nul.txt", "com1", "Lpt9.zip/x", "aux .txt", "PRN.log", "com0", "LPT0/x", "conin$", "CONOUT$.txt"};
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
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
  // COM and LPT with a superscript digit are devices as well; they exist in UTF-8 names.
  for (const char* name : {"COM¹", "com².txt", "COM³/x", "LPT¹", "lpt²", "a/LPT³.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Extract({{name, "evil", true, true}}), ExtractOutcome::UnsafeEntry);
    EXPECT_TRUE(Listing(out()).empty());
    EXPECT_FALSE(IsSafeEntryName(Utf8ToUtf16(name)));
  }
  // Dots inside names and names that only begin like devices are fine.
  EXPECT_EQ(Extract({{"a..b/c.d", "ok", false, true},
                     {"console/com10.txt", "c", false, true},
                     {"COM⁴/LPT¹0.txt", "s", true, true}}),
            ExtractOutcome::Done);
  EXPECT_EQ(ReadAll(out() / "a..b" / "c.d"), "ok");
  EXPECT_EQ(ReadAll(out() / "console" / "com10.txt"), "c");
  EXPECT_EQ(ReadAll(out() / U8("COM⁴") / U8("LPT¹0.txt")), "s");
}

// The data folder's own files lie where packages are extracted: no entry may name one of
// them, the files their writers make beside them, or an extraction's lock or working folder,
// in any case or spelling that Windows takes as the same name.
TEST_F(ZipExtractTest, TheDataFolderOwnFilesCannotBeReplaced) {
  const std::string favourites = GbkToUtf8(FavouritesFileName());
  // What the folder holds of its own: it must stay byte for byte.
  const std::vector<std::string> own = {favourites, favourites + ".lock", "保持的收藏.txt", "辅助运行目录.txt", "发布序号.txt"};
  for (const std::string& name : own) {
    std::ofstream f(out() / U8(name.c_str()), std::ios::binary);
    f << "own " << name;
  }
  const std::vector<std::u16string> before = Listing(out());
  const std::vector<std::string> refused = {
      favourites, "收藏的功能.EDB", favourites + ".lock", favourites + ".LOCK", favourites + ".4242-7.tmp",
      "保持的收藏.txt", "保持的收藏.TXT", "保持的收藏.txt.4242-8.tmp", favourites + ".保持的收藏.txt",
      "辅助运行目录.txt", "辅助运行目录.TXT", "辅助运行目录.txt/inside", "发布序号.txt", "发布序号.tXt.new",
      "发布序号.txt\\x", ".extract-17/0.new", ".EXTRACT-1", ".Extract-", ".extract.lock", ".EXTRACT.LOCK",
      // Short aliases: "收藏的~1.EDB" or "FAVOUR~1.EDB" may open the long name.
      "收藏的~1.EDB", "FAVOUR~1.EDB", "~1", "a~2.txt"};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    for (bool utf8Flag : {true, false}) {
      const std::string raw = utf8Flag ? name : Utf8ToGbk(name);
      if (!utf8Flag && GbkToUtf8(raw) != name) continue;  // GBK cannot hold it
      EXPECT_EQ(Extract({{"first.txt", "1", false, true}, {raw, "evil", utf8Flag, true}}), ExtractOutcome::UnsafeEntry);
      EXPECT_TRUE(progress_.empty());
      EXPECT_EQ(Listing(out()), before);
    }
  }
  for (const std::string& name : own) EXPECT_EQ(ReadAll(out() / U8(name.c_str())), "own " + name) << name;
  // Below a folder of the package, and names that only begin alike, are the package's own.
  EXPECT_EQ(Extract({{"sub/" + favourites, "a", true, true},
                     {"sub/发布序号.txt", "b", true, true},
                     {"收藏的功能.edbx", "c", true, true},
                     {"发布序号2.txt", "d", true, true},
                     {"extract-1", "e", true, true},
                     {"a~b.long", "f", true, true}}),
            ExtractOutcome::Done);
  EXPECT_EQ(ReadAll(out() / "sub" / U8("发布序号.txt")), "b");
  EXPECT_EQ(ReadAll(out() / "a~b.long"), "f");
  for (const std::string& name : own) EXPECT_EQ(ReadAll(out() / U8(name.c_str())), "own " + name) << name;
}

// Every name the program writes in its data folder, as its writers make it, and the files
// each writer makes beside it, are refused in a package.
TEST(DataFolderNames, EveryFileTheProgramWritesThereIsRefusedInAPackage) {
  const FilePath favourites = FilePath::FromUtf8("data/") + FavouritesFileName();
  const auto nameOf = [](const FilePath& path) {
    const std::u16string& units = path.Utf16();
    return units.substr(units.find_last_of(u"/\\") + 1);
  };
  std::vector<std::u16string> written = {nameOf(favourites), nameOf(KeptFilePath(favourites))};
#ifdef _WIN32
  written.push_back(Utf8ToUtf16(GbkToUtf8(KeptReleaseFileName())));
#endif
  for (const char* name : kDataFolderOwnFiles) written.push_back(Utf8ToUtf16(name));
  for (const std::u16string& name : written) {
    for (const char16_t* beside : {u"", u".lock", u".4242-7.tmp", u".new"}) {
      EXPECT_TRUE(NamesDataFolderOwnFile(name + beside)) << Utf16ToUtf8(name + beside);
    }
  }
}

TEST_F(ZipExtractTest, EncryptedEntriesAndOtherMethodsRefuseTheWholeArchive) {
  ZipEntrySpec encrypted{"secret.bin", "plain after all", false, false};
  encrypted.encrypted = true;
  ZipEntrySpec bzip2{"other.bin", "not bzip2 data", false, false};
  bzip2.method = 12;
  ZipEntrySpec implode{"old.bin", "imploded", false, false};
  implode.method = 6;
  for (const ZipEntrySpec& odd : {encrypted, bzip2, implode}) {
    SCOPED_TRACE(odd.name);
    EXPECT_EQ(Extract({{"first.txt", "1", false, true}, odd, {"last.txt", "3", false, false}}),
              ExtractOutcome::Unsupported);
    EXPECT_TRUE(progress_.empty());
    EXPECT_TRUE(Listing(out()).empty());
  }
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

TEST_F(ZipExtractTest, AnEntryInflatingBeyondItsDeclaredSizeStopsAndNothingIsWritten) {
  for (bool deflate : {true, false}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    ZipEntrySpec bomb{"bomb.bin", std::string(5 << 20, '\0'), false, deflate};
    bomb.declaredSize = 1024;  // claims a kilobyte
    EXPECT_EQ(Extract({{"before.txt", "new", false, true}, bomb, {"after.txt", "never", false, true}}),
              ExtractOutcome::TooLarge);
    EXPECT_EQ(progress_, (std::vector<int>{33}));  // no 100
    EXPECT_TRUE(Listing(out()).empty());
  }
}

// What the folder held before a failed extraction, byte for byte and with its attributes.
class OldFolder {
 public:
  explicit OldFolder(const fs::path& out) : out_(out) {
    fs::create_directories(out / "bin");
    Put(out / "Varneth3.exe", "the old client");
    Put(out / "bin" / "helper.dll", "the old helper");
    fs::permissions(out / "bin" / "helper.dll", fs::perms::owner_read, fs::perm_options::replace);
    listing_ = Listing(out);
  }
  void ExpectUnchanged() const {
    EXPECT_EQ(Listing(out_), listing_);
    EXPECT_EQ(ReadAll(out_ / "Varneth3.exe"), "the old client");
    EXPECT_EQ(ReadAll(out_ / "bin" / "helper.dll"), "the old helper");
    EXPECT_EQ(fs::status(out_ / "bin" / "helper.dll").permissions() & fs::perms::owner_all, fs::perms::owner_read);
  }

 private:
  static void Put(const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary);
    f << bytes;
  }
  fs::path out_;
  std::vector<std::u16string> listing_;
};

TEST_F(ZipExtractTest, AnyFailureLeavesEveryOldFileAsItWas) {
  const OldFolder old(out());
  struct Case {
    const char* what;
    std::vector<ZipEntrySpec> entries;
  };
  ZipEntrySpec wrongCrc{"bin/helper.dll", "abcdef", false, true};
  wrongCrc.badCrc = true;
  ZipEntrySpec shorter{"bin/helper.dll", "abc", false, false};
  shorter.declaredSize = 10;
  std::vector<Case> cases = {
      // A folder where the last entry's file goes: seen before anything is written.
      {"folder in the way", {{"Varneth3.exe", "new client", false, true}, {"bin", "a file", false, true}}},
      // A file where an entry's folder goes.
      {"file in the way", {{"Varneth3.exe", "new client", false, true}, {"Varneth3.exe/x", "y", false, true}}},
      // Only found while moving into place: the archive's own folder entry is in the way of
      // its later file entry, after the client was already replaced.
      {"in the way halfway",
       {{"Varneth3.exe", "new client", false, true},
        {"bin/helper.dll", "new helper", false, true},
        {"fresh/", "", false, false},
        {"fresh", "a file where the folder now is", false, true}}},
      {"wrong CRC", {{"Varneth3.exe", "new client", false, true}, wrongCrc}},
      {"fewer bytes than declared", {{"Varneth3.exe", "new client", false, true}, shorter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Extract(c.entries), ExtractOutcome::WriteFailed);
    EXPECT_TRUE(std::find(progress_.begin(), progress_.end(), 100) == progress_.end());
    old.ExpectUnchanged();
  }
  // The same folder takes a whole package: each file replaced, a read-only one as well.
  EXPECT_EQ(Extract({{"Varneth3.exe", "new client", false, true}, {"bin/helper.dll", "new helper", false, false}}),
            ExtractOutcome::Done);
  EXPECT_EQ(progress_, (std::vector<int>{50, 100}));
  EXPECT_EQ(ReadAll(out() / "Varneth3.exe"), "new client");
  EXPECT_EQ(ReadAll(out() / "bin" / "helper.dll"), "new helper");
  EXPECT_TRUE((fs::status(out() / "bin" / "helper.dll").permissions() & fs::perms::owner_write) != fs::perms::none);
  ExpectNoTemporaryFolder();
}

TEST_F(ZipExtractTest, AStopEndsTheExtractionAndCleansUp) {
  const OldFolder old(out());
  ASSERT_TRUE(ZipWriter::Write(zip(), {{"Varneth3.exe", "new client", false, true},
                                       {"big.bin", std::string(4 << 20, 'b'), false, true},
                                       {"last.txt", "z", false, true}}));
  int asked = 0;
  ExtractControl control;
  control.progress = [this](int p) { progress_.push_back(p); };
  control.stopRequested = [&] { return ++asked > 5; };  // in the middle of the big entry
  EXPECT_EQ(ExtractZip(PathText(zip()), PathText(out()), control), ExtractOutcome::Stopped);
  EXPECT_GT(asked, 5);
  EXPECT_EQ(progress_, (std::vector<int>{33}));
  old.ExpectUnchanged();
}

// The folders an extraction works in.
std::vector<fs::path> WorkingFolders(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().u16string().rfind(kExtractFolderPrefix, 0) == 0) found.push_back(e.path());
  }
  return found;
}

// A package that replaces two old files (one read-only), adds files in new folders and a
// folder entry, against the old folder of OldFolder.
const std::vector<ZipEntrySpec>& NewPackage() {
  static const std::vector<ZipEntrySpec> entries = {{"Varneth3.exe", "new client", false, true},
                                                    {"bin/helper.dll", "new helper", false, false},
                                                    {"bin/extra/new.dat", "new data", false, true},
                                                    {"docs/", "", false, false},
                                                    {"readme.txt", "new readme", false, true}};
  return entries;
}

void ExpectNewPackage(const fs::path& out) {
  EXPECT_EQ(ReadAll(out / "Varneth3.exe"), "new client");
  EXPECT_EQ(ReadAll(out / "bin" / "helper.dll"), "new helper");
  EXPECT_EQ(ReadAll(out / "bin" / "extra" / "new.dat"), "new data");
  EXPECT_TRUE(fs::is_directory(out / "docs"));
  EXPECT_EQ(ReadAll(out / "readme.txt"), "new readme");
}

// A power cut after any number of the moves into place, and the next start: the folder holds
// every old file as it was, or (once the last move is done) every new one, never a mix; the
// working folder is gone. The next extraction deals with such a leftover itself as well.
TEST_F(ZipExtractTest, ACutAfterAnyMoveIsRolledBackAtTheNextStart) {
  ASSERT_TRUE(ZipWriter::Write(zip(), NewPackage()));
  size_t steps = 0;
  {
    const OldFolder old(out());
    ExtractControl control;
    control.cutAfterStep = [&](size_t done) {
      steps = done;
      return false;
    };
    ASSERT_EQ(ExtractZip(PathText(zip()), PathText(out()), control), ExtractOutcome::Done);
    ExpectNewPackage(out());
  }
  // Two old files set aside and four new ones moved in, two folders made, the journal done.
  ASSERT_EQ(steps, 2u + 4u + 2u + 1u);
  for (size_t k = 0; k <= steps; ++k) {
    for (bool byExtraction : {false, true}) {
      if (byExtraction && k != 0 && k != steps / 2 && k != steps) continue;  // a few suffice
      SCOPED_TRACE("cut after " + std::to_string(k) + " of " + std::to_string(steps) +
                   (byExtraction ? ", then the next extraction" : ", then the next start"));
      RemoveTree(out());
      fs::create_directories(out());
      const OldFolder old(out());
      ExtractControl cut;
      cut.cutAfterStep = [k](size_t done) { return done == k; };
      ASSERT_EQ(ExtractZip(PathText(zip()), PathText(out()), cut), ExtractOutcome::Stopped);
      ASSERT_EQ(WorkingFolders(out()).size(), 1u) << "a cut leaves the working folder";
      if (byExtraction) {
        // The next extraction of a package rolls the leftover back before it begins.
        ASSERT_TRUE(ZipWriter::Write(root_ / "other.zip", {{"other.txt", "other", false, true}}));
        EXPECT_EQ(ExtractZip(PathText(root_ / "other.zip"), PathText(out())), ExtractOutcome::Done);
        EXPECT_EQ(ReadAll(out() / "other.txt"), "other");
        fs::remove(out() / "other.txt");
      } else {
        EXPECT_EQ(RecoverInterruptedExtraction(out().u16string()), RecoveryOutcome::Done);
      }
      EXPECT_TRUE(WorkingFolders(out()).empty());
      if (k == steps) {
        ExpectNewPackage(out());
      } else {
        old.ExpectUnchanged();
      }
      EXPECT_EQ(RecoverInterruptedExtraction(out().u16string()), RecoveryOutcome::Done);  // nothing left
    }
  }
  // A cut while the journal was written, before any move: the entries were whole in the
  // working folder, and the journal lacks its end.
  RemoveTree(out());
  fs::create_directories(out());
  const OldFolder old(out());
  fs::create_directories(out() / ".extract-77");
  std::ofstream(out() / ".extract-77" / "0.new") << "new client";
  std::ofstream(out() / ".extract-77" / "journal") << "quelmar extraction 1\nF 0 Varneth3.exe\n";
  EXPECT_EQ(RecoverInterruptedExtraction(out().u16string()), RecoveryOutcome::Done);
  old.ExpectUnchanged();
  EXPECT_TRUE(WorkingFolders(out()).empty());
}

// A move back that fails (a folder now stands where an old file goes) keeps the working
// folder with the old file in it and says where; the next start, once the way is free, puts
// everything back.
TEST_F(ZipExtractTest, AMoveBackThatFailsKeepsTheOldFiles) {
  const OldFolder old(out());
  ASSERT_TRUE(ZipWriter::Write(zip(), NewPackage()));
  ExtractControl control;
  std::u16string kept;
  control.keptFolder = &kept;
  control.cutAfterStep = [&](size_t done) {
    if (done == 2) {  // the new client stands in place: something takes its name
      fs::remove(out() / "Varneth3.exe");
      fs::create_directory(out() / "Varneth3.exe");
      fs::create_directory(out() / "readme.txt");  // and the last entry cannot be moved in
    }
    return false;
  };
  EXPECT_EQ(ExtractZip(PathText(zip()), PathText(out()), control), ExtractOutcome::KeptOldFiles);
  ASSERT_EQ(WorkingFolders(out()).size(), 1u);
  EXPECT_EQ(fs::path(kept), WorkingFolders(out())[0]);
  EXPECT_EQ(ReadAll(fs::path(kept) / "0.old"), "the old client");
  // While the way is blocked, a start says so again, and no extraction moves anything in.
  std::u16string keptAgain;
  EXPECT_EQ(RecoverInterruptedExtraction(out().u16string(), &keptAgain), RecoveryOutcome::KeptOldFiles);
  EXPECT_EQ(keptAgain, kept);
  EXPECT_EQ(ExtractZip(PathText(zip()), PathText(out())), ExtractOutcome::KeptOldFiles);
  EXPECT_TRUE(fs::is_directory(out() / "Varneth3.exe"));
  fs::remove(out() / "Varneth3.exe");
  fs::remove(out() / "readme.txt");
  EXPECT_EQ(RecoverInterruptedExtraction(out().u16string()), RecoveryOutcome::Done);
  old.ExpectUnchanged();
  EXPECT_TRUE(WorkingFolders(out()).empty());
}

// Two extractions never work in one folder at once: while the folder's lock is held, an
// extraction waits (then gives up as Busy, or stops when asked) and a start's recovery leaves
// the holder's working folder alone. Released, the lock file goes.
TEST_F(ZipExtractTest, OneExtractionAtATimeInAFolder) {
  const OldFolder old(out());
  ASSERT_TRUE(ZipWriter::Write(zip(), NewPackage()));
  fs::create_directories(out() / ".extract-5");
  std::ofstream(out() / ".extract-5" / "0.new") << "someone's new client";
  std::ofstream(out() / ".extract-5" / "journal") << "quelmar extraction 1\nF 0 Varneth3.exe\nend\n";
  {
    zip_files::LockFile holder;
    ASSERT_TRUE(holder.TryTake((out() / fs::path(kExtractLockName)).u16string()));
    ExtractControl control;
    control.limits.lockWaitMs = 300;
    control.progress = [this](int p) { progress_.push_back(p); };
    EXPECT_EQ(ExtractZip(PathText(zip()), PathText(out()), control), ExtractOutcome::Busy);
    int asked = 0;
    control.limits.lockWaitMs = 600000;
    control.stopRequested = [&] { return ++asked > 3; };
    EXPECT_EQ(ExtractZip(PathText(zip()), PathText(out()), control), ExtractOutcome::Stopped);
    EXPECT_TRUE(progress_.empty());
    EXPECT_EQ(RecoverInterruptedExtraction(out().u16string()), RecoveryOutcome::Busy);
    EXPECT_EQ(ReadAll(out() / ".extract-5" / "0.new"), "someone's new client");
    EXPECT_EQ(ReadAll(out() / "Varneth3.exe"), "the old client");
  }
  EXPECT_EQ(ExtractZip(PathText(zip()), PathText(out())), ExtractOutcome::Done);
  ExpectNewPackage(out());
  EXPECT_TRUE(WorkingFolders(out()).empty());
  EXPECT_FALSE(fs::exists(out() / fs::path(kExtractLockName)));
}

TEST_F(ZipExtractTest, ExtractsThroughAFileTheCallerHoldsOpen) {
  ASSERT_TRUE(ZipWriter::Write(zip(), {{"a.txt", "through the caller's file", false, true}}));
  FILE* file = std::fopen(zip().string().c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::fseek(file, 7, SEEK_SET);  // wherever the caller left it
#ifdef _WIN32
  void* const open = reinterpret_cast<void*>(_get_osfhandle(_fileno(file)));  // a HANDLE on Windows
#else
  void* const open = file;
#endif
  EXPECT_EQ(ExtractZipFrom(open, PathText(out())), ExtractOutcome::Done);
  EXPECT_EQ(std::fclose(file), 0);  // still open: the caller closes it
  EXPECT_EQ(ReadAll(out() / "a.txt"), "through the caller's file");
}

// What an extraction would leave at a name directly in the folder, read out of the archive
// without extracting it: the updater in the data folder is compared with it.
TEST_F(ZipExtractTest, ReadsTheEntryAnExtractionWouldLeaveAtAName) {
  const std::string updater = "Quelmar更新程序.exe";
  const std::string big(300000, 'u');  // more than one block, inflated block by block
  struct Case {
    const char* what;
    std::vector<ZipEntrySpec> entries;
    bool found;
    std::string content;
  } cases[] = {
      {"deflated", {{"readme.txt", "r", false, true}, {updater, big, true, true}}, true, big},
      {"stored", {{updater, "stored updater", true, false}}, true, "stored updater"},
      {"empty", {{updater, "", true, true}}, true, ""},
      {"another case", {{"quelmar更新程序.EXE", "folded", true, true}}, true, "folded"},
      {"named twice: the last stays", {{updater, "first", true, true}, {updater, "second", true, true}}, true, "second"},
      {"only in a folder", {{"sub/" + updater, "nested", true, true}}, false, ""},
      {"a folder of that name", {{updater + "/", "", true, false}}, false, ""},
      {"absent", {{"other.exe", "other", false, true}}, false, ""},
      {"its CRC is wrong", {{updater, "changed", true, true, -1, true}}, false, ""},
      {"shorter than declared", {{updater, "short", true, true, 9}}, false, ""},
      {"the archive is refused", {{updater, "u", true, true}, {"../outside.txt", "x", false, true}}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ZipWriter::Write(zip(), c.entries));
    FILE* file = std::fopen(zip().string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
#ifdef _WIN32
    void* const open = reinterpret_cast<void*>(_get_osfhandle(_fileno(file)));
#else
    void* const open = file;
#endif
    std::string read;
    const bool found = ReadZipEntryFrom(open, Utf8ToUtf16(updater), [&](const unsigned char* data, size_t size) {
      read.append(reinterpret_cast<const char*>(data), size);
      return true;
    });
    EXPECT_EQ(found, c.found);
    if (c.found) {
      EXPECT_TRUE(read == c.content) << read.size() << " bytes read";
    }
    // A sink that refuses a block ends the reading, unsuccessfully.
    if (c.found && !c.content.empty()) {
      EXPECT_FALSE(ReadZipEntryFrom(open, Utf8ToUtf16(updater), [](const unsigned char*, size_t) { return false; }));
    }
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_TRUE(Listing(out()).empty()) << "nothing is extracted";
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
    ExtractControl control;
    control.progress = [this](int p) { progress_.push_back(p); };
    EXPECT_EQ(ExtractZip(PathText(zip()), PathText(out()), control), ExtractOutcome::CannotOpen);
    EXPECT_TRUE(progress_.empty());
    EXPECT_TRUE(Listing(out()).empty());
  }
  // A zip under a Chinese name opens (the path goes to the platform whole).
  const fs::path chinese = root_ / U8("更新包.zip");
  ASSERT_TRUE(ZipWriter::Write(chinese, {{"a.txt", "a", false, true}}));
  EXPECT_EQ(ExtractZip(PathText(chinese), PathText(root_ / U8("目标"))), ExtractOutcome::Done);
  EXPECT_EQ(ReadAll(root_ / U8("目标") / "a.txt"), "a");
}

}  // namespace

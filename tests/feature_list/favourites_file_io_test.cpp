// The file steps under the favourites database: the lock, temporary files with names of
// their own, and the clean-up of the ones a crash left behind. Real files throughout.
#include "feature_list/favourites_file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "feature_list/favourites_file_io_native.h"
#include "tests/feature_list/favourites_files.h"

namespace {

// Gives each test an empty folder of its own in which the favourites file, its lock and its
// temporaries are named.
class FavouritesFileIoTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return folder_.path() / "favourites.edb"; }
  // The file-io functions take the program's GBK Text path, while File() serves std::filesystem
  // checks on the same file.
  Text Path() const { return GbkPath(File()); }

  // The names are sorted so that a whole folder can be compared with a sorted expected list
  // whatever order the directory iteration yields.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempFolder folder_;
};

// A name matches only if it is the file's own name, a dot, decimal digits, one dash, decimal
// digits and a lowercase ".tmp" at the very end. The case "a.edb.4294967295-17.tmp" shows that the
// id part may reach the largest unsigned 32-bit value.
TEST(FavouritesTempNames, OnlyTheFilesTemporaryNamesMatch) {
  struct Case {
    const char* name;
    bool matches;
  } cases[] = {
      {"a.edb.12-0.tmp", true},
      {"a.edb.4294967295-17.tmp", true},
      {"a.edb.tmp", false},          // no process id or serial
      {"a.edb.12.tmp", false},       // no serial
      {"a.edb.-3.tmp", false},       // no process id
      {"a.edb.12-.tmp", false},      // no serial
      {"a.edb.1x-3.tmp", false},     // not digits
      {"a.edb.1-2-3.tmp", false},    // two dashes
      {"a.edb.12-0.tmpx", false},
      {"a.edb.12-0.TMP", false},
      {"b.edb.12-0.tmp", false},     // another file's
      {"xa.edb.12-0.tmp", false},
      {"a.edb.lock", false},
      {"a.edb", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(native_file::IsTempNameOf<char>(c.name, "a.edb"), c.matches) << c.name;
    // The wide copy widens each byte to one wchar_t. That is exact here only because every case
    // name is ASCII.
    const std::wstring wide(c.name, c.name + std::strlen(c.name));
    EXPECT_EQ(native_file::IsTempNameOf<wchar_t>(wide, L"a.edb"), c.matches) << c.name;
  }
}

TEST_F(FavouritesFileIoTest, TemporaryFilesNeverReuseOrEmptyAnExistingFile) {
  FilePath firstPath, secondPath;
  FileAccess access;
  FavouritesFileHandle a = FavouritesFileHandle::CreateTemp(Path(), &firstPath, &access);
  ASSERT_EQ(access, FileAccess::kOk);
  FavouritesFileHandle b = FavouritesFileHandle::CreateTemp(Path(), &secondPath, &access);
  ASSERT_EQ(access, FileAccess::kOk);
  const Text first = firstPath.Gbk(), second = secondPath.Gbk();
  EXPECT_NE(first, second);
  const std::string prefix = Path() + "." + std::to_string(native_file::ProcessId()) + "-";
  ASSERT_EQ(first.substr(0, prefix.size()), prefix);
  ASSERT_EQ(second.substr(0, prefix.size()), prefix);

  // The next names are taken (a leftover of a process that had this id): they are
  // skipped and keep their contents.
  const int next = std::stoi(second.substr(prefix.size())) + 1;
  std::vector<std::filesystem::path> taken;
  // Plants files at the three serials that follow the second temporary. If that one was serial n,
  // the files are n + 1 to n + 3 and the third temporary must come out as n + 4, with the planted
  // contents untouched.
  for (int serial = next; serial < next + 3; ++serial) {
    taken.push_back(File().string() + "." + std::to_string(native_file::ProcessId()) + "-" +
                    std::to_string(serial) + ".tmp");
    WriteBytes(taken.back(), "keep");
  }
  FilePath third;
  FavouritesFileHandle c = FavouritesFileHandle::CreateTemp(Path(), &third, &access);
  ASSERT_EQ(access, FileAccess::kOk);
  EXPECT_EQ(third.Gbk(), prefix + std::to_string(next + 3) + ".tmp");
  for (const auto& path : taken) EXPECT_EQ(ReadBytes(path), "keep");
}

// Only names that match the file's temporary pattern go. The lock, the database,
// "favourites.edb.tmp", "favourites.edb.notes.tmp" and another file's "other.edb.7-1.tmp" all
// stay.
TEST_F(FavouritesFileIoTest, LeftoverTemporaryFilesGoAndNothingElse) {
  const std::vector<std::string> kept = {"favourites.edb", "favourites.edb.lock", "favourites.edb.tmp",
                                         "favourites.edb.notes.tmp", "other.edb.7-1.tmp"};
  for (const std::string& name : kept) WriteBytes(folder_.path() / name, "x");
  WriteBytes(folder_.path() / "favourites.edb.7-1.tmp", "left by a crash");
  WriteBytes(folder_.path() / "favourites.edb.123456-20.tmp", "left by a crash");
  DeleteLeftoverTemps(Path());
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderNames(), expected);
}

TEST_F(FavouritesFileIoTest, TheLockHasOneHolderAtATime) {
  FileAccess access;
  // A zero wait tries once. The lock is taken through a ".lock" file beside the database.
  FavouritesFileLock first = FavouritesFileLock::Acquire(Path(), std::chrono::milliseconds(0), &access);
  ASSERT_EQ(access, FileAccess::kOk);
  EXPECT_TRUE(first.Held());
  EXPECT_TRUE(std::filesystem::exists(File().string() + ".lock"));
  // Even within one process a second operation waits for the first.
  FavouritesFileLock second = FavouritesFileLock::Acquire(Path(), std::chrono::milliseconds(50), &access);
  // After waiting 50 ms the second request reports kLocked, even though the holder is in this same
  // process.
  EXPECT_EQ(access, FileAccess::kLocked);
  EXPECT_FALSE(second.Held());

  // Moving hands over the held lock: the moved-from handle reports not held, yet the lock stays
  // taken until moved.Release().
  FavouritesFileLock moved = std::move(first);
  EXPECT_FALSE(first.Held());
  second = FavouritesFileLock::Acquire(Path(), std::chrono::milliseconds(0), &access);
  EXPECT_EQ(access, FileAccess::kLocked);  // moving it did not release it
  moved.Release();
  second = FavouritesFileLock::Acquire(Path(), std::chrono::milliseconds(0), &access);
  EXPECT_EQ(access, FileAccess::kOk);
  EXPECT_TRUE(second.Held());
  // The lock of another file is another lock.
  FavouritesFileLock other =
      FavouritesFileLock::Acquire(Path() + "2", std::chrono::milliseconds(0), &access);
  // A lock is tied to its path, so "favourites.edb2" is locked independently while the first lock
  // is still held.
  EXPECT_EQ(access, FileAccess::kOk);
}

TEST_F(FavouritesFileIoTest, NoLockInAFolderThatIsNotThere) {
  FileAccess access;
  FavouritesFileLock lock = FavouritesFileLock::Acquire(
      GbkPath(folder_.path() / "gone" / "favourites.edb"), std::chrono::milliseconds(0), &access);
  // The lock file cannot be created in a missing folder, and that is reported as kMissing, not as
  // kLocked.
  EXPECT_EQ(access, FileAccess::kMissing);
  EXPECT_FALSE(lock.Held());
}

}  // namespace

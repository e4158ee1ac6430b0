// A documents folder whose name GBK cannot hold (an emoji and a Hangul syllable, as a user
// folder may be named): the data folder keeps its name from the shell call to every file the
// program keeps there.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/discovery_win32.h"
#include "feature_list/favourites_database.h"
#include "feature_list/favourites_file_io.h"
#include "feature_list/favourites_format.h"
#include "feature_list/kept_file.h"
#include "support/file_path.h"
#include "support/win32_text.h"
#include "tests/app/documents_redirect_win32.h"
#include "tests/update/zip_writer.h"
#include "update/kept_release_win32.h"
#include "update/zip_extract.h"

namespace {

bool IsFile(const FilePath& path) {
  const DWORD attributes = GetFileAttributesW(ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

class DocumentsOutsideGbk : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(documents_.Moved()); }

  DocumentsRedirect documents_{L"qdocs"};
};

TEST_F(DocumentsOutsideGbk, TheDataFolderAndItsFilesKeepTheName) {
  const FilePath data = DataFolderPath();
  const std::wstring expected = documents_.Folder() + L"\\Varneth3Quelmar";
  ASSERT_EQ(ToWide(data), expected);
  EXPECT_FALSE(data.FitsGbk());
  ASSERT_TRUE(CreateDirectoryW(ToWide(data).c_str(), nullptr));

  // The favourites file, its lock and its temporary files.
  const FilePath favourites = data + "\\" + FavouritesFileName();
  EXPECT_EQ(CreateFileIfMissing(favourites, EmptyFavouritesTemplate()), FileAccess::kOk);
  EXPECT_TRUE(IsFile(favourites));
  {
    FavouritesDatabase database;
    EXPECT_EQ(database.Open(favourites, /*forWriting=*/true), FavouritesStatus::kOk);
  }

  // The kept favourites' file beside it.
  KeptSettings written;
  EXPECT_EQ(ChangeKeptSettings(favourites, [](KeptSettings& s) { s.kept.insert(7); }, &written), FileAccess::kOk);
  KeptSettings read;
  EXPECT_EQ(ReadKeptSettings(favourites, &read), FileAccess::kOk);
  EXPECT_EQ(read, written);
  EXPECT_TRUE(IsFile(KeptFilePath(favourites)));

  // The kept release number.
  const FilePath kept = data + "\\" + KeptReleaseFileName();
  EXPECT_TRUE(WriteKeptRelease(kept, 42));
  EXPECT_TRUE(IsFile(kept));
  EXPECT_EQ(ReadKeptRelease(kept).state, KeptRelease::State::kNumber);
  EXPECT_EQ(ReadKeptRelease(kept).number, 42u);

  // A package extracted there, with the extraction's lock and working folder beside it.
  const FilePath zip = data + "\\dv3nq.zip";
  ASSERT_TRUE(ZipWriter::Write(std::filesystem::path(ToWide(zip)), {{"Varneth3.exe", "client", false, true}}));
  EXPECT_EQ(ExtractZip(zip.Utf16(), data.Utf16()), ExtractOutcome::Done);
  EXPECT_TRUE(IsFile(data + "\\Varneth3.exe"));
  EXPECT_EQ(ToWide(ClientProgramPath()), documents_.Folder() + L"/Varneth3Quelmar/Varneth3\u5185\u5D4C.exe");

  // Nothing landed in a folder named with the '?' that GBK would have put in.
  const std::wstring lossy = ToWide(FromWide(documents_.Folder()));
  EXPECT_NE(lossy, documents_.Folder());
  EXPECT_EQ(GetFileAttributesW(lossy.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

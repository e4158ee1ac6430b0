/*
 * Extracts each zip package of the prebuilt demo site into a fresh temporary folder with
 * ExtractZip. Each extracted program must equal, byte for byte, the program of that name built
 * beside this test, and must not be read-only. Paths are kept wide and turned into GBK Text only
 * where the package code takes them.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "tests/beside_this_test_win32.h"
#include "tests/update/demo_server_win32.h"
#include "update/package_caption.h"
#include "update/zip_extract.h"

namespace {

// Copies the UTF-16 units of the wide path into a u16string and converts them to GBK Text, the
// form FileStem and ExtractZip take.
Text PathText(const std::wstring& w) { return Utf16ToGbk(std::u16string(w.begin(), w.end())); }

std::wstring Wide(const char16_t* text) { return std::wstring(text, text + std::char_traits<char16_t>::length(text)); }

// The packages cmake made hold the programs under their Chinese names (UTF-8 flagged), and
// the extraction writes them back byte for byte.
TEST(DemoPackages, ExtractToThePrograms) {
  const std::wstring site = BuiltDemoSite();
  // BuiltDemoSite is empty when Wine's path conversion export is absent.
  ASSERT_FALSE(site.empty()) << "not running under Wine";
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id and tick count keep the folder apart from other runs.
  const std::wstring folder = std::wstring(temp) + L"quelmar_packages_" + std::to_wstring(GetCurrentProcessId()) +
                              L"_" + std::to_wstring(GetTickCount64());
  struct Case {
    const char16_t* zip;
    const char16_t* program;
    const char* stem;
  } cases[] = {{u"dv3nq.zip", u"Varneth3内嵌", "dv3nq"}, {u"gxcx.zip", u"Quelmar更新程序", "gxcx"}};
  for (const Case& c : cases) {
    const std::wstring zip = site + L"\\app\\" + Wide(c.zip);
    EXPECT_EQ(FileStem(PathText(zip)), c.stem);
    std::vector<int> progress;
    ExtractControl control;
    control.progress = [&](int p) { progress.push_back(p); };
    EXPECT_EQ(ExtractZip(PathText(zip), PathText(folder), control), ExtractOutcome::Done);
    // Extraction reports progress exactly once here, at 100.
    EXPECT_EQ(progress, std::vector<int>{100});
    const std::wstring extracted = folder + L"\\" + Wide(c.program) + L".exe";
    const std::string built = ReadWholeFile(ProgramBesideThisTest(Utf16ToUtf8(c.program)));
    // Guards against comparing two empty or truncated files, which would match.
    ASSERT_GT(built.size(), 10000u);
    EXPECT_TRUE(ReadWholeFile(extracted) == built) << "the extracted program differs from the built one";
    EXPECT_EQ(GetFileAttributesW(extracted.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  }
}

}  // namespace

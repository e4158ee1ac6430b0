/*
 * Tests the package and bulletin checks against demo sites: SHA-256 digests of package files
 * compared with the ones a bulletin carries, the rules for comparing a digest with an expectation,
 * hashing and extraction through one held handle, and bulletin signatures checked with the demo
 * key and with another key. Wide Windows paths become GBK Text through PathText, since the
 * functions under test take Text. Sites are either the build's demo site or a fresh one that
 * MakeDemoSite has the Wine-run python script write for each case. Temporary files carry the
 * process id, so two runs of this program do not share them.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "support/text_helpers.h"
#include "tests/update/demo_server_win32.h"
#include "update/bulletin.h"
#include "update/package_check_win32.h"
#include "update/update_settings.h"
#include "update/zip_extract.h"

namespace {

// Each UTF-16 unit of the wchar_t string is copied into a u16string, since both are 16 bits on
// Windows, and then converted to GBK.
Text PathText(const std::wstring& w) { return Utf16ToGbk(std::u16string(w.begin(), w.end())); }

std::vector<unsigned char> Bytes(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

// CREATE_ALWAYS truncates any old file. Success needs WriteFile to report every byte written. The
// handle is closed whether or not the write succeeded.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
  CloseHandle(f);
  return ok;
}

// The name depends only on the process and `name`, so a test that reuses a name in one run finds
// the earlier file. The tests here use distinct names and delete their files.
std::wstring TempFile(const std::wstring& name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"quelmar_check_" + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
}

// The digests python's hashlib wrote into the built site's bulletin are what CNG computes.
TEST(PackageDigest, AgreesWithTheBulletinOfTheBuiltSite) {
  const std::wstring site = BuiltDemoSite();
  ASSERT_FALSE(site.empty()) << "not running under Wine";
  // bbgg.txt is UTF-8, while ReadBulletin takes GBK text.
  const UpdateBulletin b = ReadBulletin(Utf8ToGbk(ReadWholeFile(site + L"\\bbgg.txt")));
  ASSERT_TRUE(IsSha256Hex(b.clientDigest));
  ASSERT_TRUE(IsSha256Hex(b.updaterDigest));
  const Text client = PathText(site + L"\\app\\dv3nq.zip");
  const Text updater = PathText(site + L"\\app\\gxcx.zip");
  EXPECT_EQ(Sha256FileHex(client), b.clientDigest);
  EXPECT_EQ(Sha256FileHex(updater), b.updaterDigest);
  EXPECT_TRUE(PackageDigestMatches(client, b.clientDigest));
  EXPECT_FALSE(PackageDigestMatches(client, b.updaterDigest));
  // Uppercasing every hex digit must still match, so the digest comparison ignores hex case.
  Text upper = b.clientDigest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(PackageDigestMatches(client, upper));
}

// The package is hashed and extracted through one handle that lets nobody write it: no
// other writer can change the bytes between the check and the extraction.
TEST(PackageDigest, HashAndExtractThroughOneHandleThatDeniesWriters) {
  const std::wstring site = BuiltDemoSite();
  ASSERT_FALSE(site.empty()) << "not running under Wine";
  const UpdateBulletin b = ReadBulletin(Utf8ToGbk(ReadWholeFile(site + L"\\bbgg.txt")));
  const std::wstring zip = TempFile(L"held.zip"), folder = TempFile(L"held");
  ASSERT_TRUE(CopyFileW((site + L"\\app\\dv3nq.zip").c_str(), zip.c_str(), FALSE));
  // The only sharing allowed is FILE_SHARE_READ, so other readers may open the file but a writer
  // gets a sharing violation, as the next open checks.
  HANDLE held = CreateFileW(zip.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  HANDLE writer = CreateFileW(zip.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "a writer got in while the package was held";
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  // Deleting needs delete sharing, which the held handle does not grant, so the file stays until
  // CloseHandle.
  EXPECT_FALSE(DeleteFileW(zip.c_str()));
  EXPECT_TRUE(DigestMatches(Sha256OpenFileHex(held), b.clientDigest));
  // Equal digests from two calls on one handle show that each hash reads from offset 0, not from
  // where the last read stopped.
  EXPECT_TRUE(DigestMatches(Sha256OpenFileHex(held), b.clientDigest)) << "a second hash reads from the start again";
  EXPECT_EQ(ExtractZipFrom(held, PathText(folder)), ExtractOutcome::Done);
  CloseHandle(held);
  // The u"" literal is reinterpreted as wchar_t, which works because both are 16-bit UTF-16 on
  // Windows. More than 10000 bytes shows the entry was written out, not just created.
  EXPECT_GT(ReadWholeFile(folder + L"\\" + reinterpret_cast<const wchar_t*>(u"Varneth3内嵌.exe")).size(), 10000u);
  EXPECT_TRUE(DeleteFileW(zip.c_str()));
}

TEST(PackageDigest, KnownDigestsAndBadExpectations) {
  // The Chinese name makes the empty file go through the wide path conversion.
  const std::wstring empty = TempFile(L"空.bin"), abc = TempFile(L"abc.bin"), big = TempFile(L"big.bin");
  ASSERT_TRUE(WriteWholeFile(empty, ""));
  ASSERT_TRUE(WriteWholeFile(abc, "abc"));
  ASSERT_TRUE(WriteWholeFile(big, std::string(1000000, 'a')));  // several read blocks
  // The standard SHA-256 test vectors: the empty input, "abc", and one million 'a' bytes.
  EXPECT_EQ(Sha256FileHex(PathText(empty)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256FileHex(PathText(abc)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256FileHex(PathText(big)), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // A file that cannot be opened hashes to the empty string.
  EXPECT_EQ(Sha256FileHex(PathText(TempFile(L"missing.bin"))), "");

  const Text digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_TRUE(PackageDigestMatches(PathText(abc), digest));
  // Refused cases, in order: empty, 63 digits, 65 digits, a non-hex last digit, the last digit off
  // by one, and 64 characters led by a space.
  const Text refused[] = {"", digest.substr(1), digest + "0", digest.substr(0, 63) + "g",
                          "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ae",  // one digit off
                          " " + digest.substr(1)};
  for (const Text& expected : refused) {
    SCOPED_TRACE(expected);
    EXPECT_FALSE(PackageDigestMatches(PathText(abc), expected));
  }
  EXPECT_FALSE(PackageDigestMatches(PathText(TempFile(L"missing.bin")), digest));
  EXPECT_FALSE(PackageDigestMatches(PathText(empty), ""));  // an empty expectation matches nothing
  for (const std::wstring& f : {empty, abc, big}) DeleteFileW(f.c_str());
}

class BulletinSignature : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both keys are public keys in DER form. An ASSERT failing in SetUp keeps the test body from
    // running.
    demoKey_ = Bytes(ReadWholeFile(DemoKeyFile("bulletin-public.der")));
    otherKey_ = Bytes(ReadWholeFile(DemoKeyFile("other-public.der")));
    ASSERT_FALSE(demoKey_.empty());
    ASSERT_FALSE(otherKey_.empty());
  }
  // The bulletin and signature of a site made with these options.
  void Site(const DemoSiteOptions& options, std::string& text, std::string& signature) {
    // The ASSERTs here only return from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test.
    std::string why;
    const std::wstring site = MakeDemoSite(options, why);
    ASSERT_FALSE(site.empty()) << why;
    text = ReadWholeFile(site + L"\\bbgg.txt");
    signature = ReadWholeFile(site + L"\\bbgg.txt.sig");
    // The signature is not required to be non-empty, because a site made with noSignature has
    // none.
    ASSERT_FALSE(text.empty());
  }
  std::vector<unsigned char> demoKey_, otherKey_;
};

TEST_F(BulletinSignature, OnlyTheSignedBulletinWithTheRightKeyPasses) {
  std::string text, signature;
  ASSERT_NO_FATAL_FAILURE(Site({}, text, signature));
  ASSERT_FALSE(signature.empty());
  EXPECT_TRUE(BulletinSignatureValid(text, signature, demoKey_));

  EXPECT_FALSE(BulletinSignatureValid(text, signature, otherKey_)) << "wrong key";
  std::string changedText = text;
  // Flips the lowest bit of the middle byte of the bulletin.
  changedText[changedText.size() / 2] ^= 1;
  EXPECT_FALSE(BulletinSignatureValid(changedText, signature, demoKey_)) << "changed bulletin";
  EXPECT_FALSE(BulletinSignatureValid(text + " ", signature, demoKey_)) << "a byte added";
  // A changed byte in r, in s, and the last byte.
  for (size_t at : {size_t{8}, signature.size() - 10, signature.size() - 1}) {
    std::string changed = signature;
    changed[at] ^= 0x01;
    EXPECT_FALSE(BulletinSignatureValid(text, changed, demoKey_)) << "signature byte " << at;
  }
  EXPECT_FALSE(BulletinSignatureValid(text, "", demoKey_)) << "empty signature";
  EXPECT_FALSE(BulletinSignatureValid(text, "garbage that is not DER", demoKey_)) << "garbage";
  // A trailing zero byte must make the signature invalid, so the whole signature has to be one DER
  // value.
  EXPECT_FALSE(BulletinSignatureValid(text, signature + std::string(1, '\0'), demoKey_)) << "a byte behind the signature";
  EXPECT_FALSE(BulletinSignatureValid(text, signature, {})) << "no key";
  // A key one byte short must be refused rather than read.
  std::vector<unsigned char> cutKey(demoKey_.begin(), demoKey_.end() - 1);
  EXPECT_FALSE(BulletinSignatureValid(text, signature, cutKey)) << "a key cut short";
}

TEST_F(BulletinSignature, TamperedAndUnsignedSites) {
  DemoSiteOptions tampered;
  tampered.tamper = true;
  std::string text, signature;
  ASSERT_NO_FATAL_FAILURE(Site(tampered, text, signature));
  EXPECT_FALSE(BulletinSignatureValid(text, signature, demoKey_));
  EXPECT_EQ(ReadBulletin(Utf8ToGbk(text)).mainVersion, "1.1.3.9");  // still reads as a bulletin

  DemoSiteOptions withBom;
  withBom.bom = true;
  ASSERT_NO_FATAL_FAILURE(Site(withBom, text, signature));
  // These three bytes are the UTF-8 byte order mark.
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_TRUE(BulletinSignatureValid(text, signature, demoKey_));  // the mark is part of what was signed

  DemoSiteOptions unsigned_;
  unsigned_.noSignature = true;
  ASSERT_NO_FATAL_FAILURE(Site(unsigned_, text, signature));
  EXPECT_TRUE(signature.empty());
  EXPECT_FALSE(BulletinSignatureValid(text, signature, demoKey_));
}

// The key built into the program is a well-formed P-256 key; with the default settings it
// is the demo key the build's site is signed with.
TEST(BulletinKey, BuiltInKeyChecksTheBuiltSite) {
#ifdef QUELMAR_CUSTOM_BULLETIN_KEY
  // GTEST_SKIP returns from the test, so the checks below run only in builds that carry the
  // default key.
  GTEST_SKIP() << "this build carries its own bulletin key (QUELMAR_UPDATE_PUBLIC_KEY)";
#endif
  const std::vector<unsigned char> key = BulletinPublicKey();
  ASSERT_FALSE(key.empty());
  const std::wstring site = BuiltDemoSite();
  const std::string text = ReadWholeFile(site + L"\\bbgg.txt");
  const std::string signature = ReadWholeFile(site + L"\\bbgg.txt.sig");
  // The built-in key must be byte for byte the demo public key file.
  EXPECT_EQ(key, Bytes(ReadWholeFile(DemoKeyFile("bulletin-public.der"))));
  EXPECT_TRUE(BulletinSignatureValid(text, signature, key));
}

}  // namespace

// The start window against update servers that misbehave: a bulletin that never ends or
// drips, older signed bulletins served again, packages longer or shorter than the bulletin
// names, and packages that cannot be extracted whole or must not be. What the user sees is
// checked (the boxes, the button, the display box), and what is left on disk.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "app/start_window_win32.h"
#include "support/win32_text.h"
#include "tests/app/app_fixture_win32.h"
#include "tests/app/demo_start_options_win32.h"
#include "tests/beside_this_test_win32.h"
#include "tests/gbk_literal.h"
#include "tests/update/demo_server_win32.h"
#include "tests/update/zip_writer.h"
#include "update/data_folder_names.h"
#include "update/update_service_win32.h"
#include "update/zip_extract.h"

namespace {

bool FileExistsW(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The process's working set: what it holds in memory. (Wine reports no private bytes, so
// those would compare 0 with 0.) A bulletin read without bound shows here as it arrives.
size_t MemoryInUse() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize;
}

class HostileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGlobals();
    dataW_ = NewTempFolder(L"qhostile");
    data_ = FromWide(dataW_);
    updaterReport_ = dataW_ + L"\\updater-report.txt";
    SetEnvironmentVariableW(L"QUELMAR_DEMO_UPDATER_REPORT", updaterReport_.c_str());
    SetEnvironmentVariableW(L"QUELMAR_DEMO_UPDATER_CLOSE_MS", L"3000");
  }
  void TearDown() override {
    StartWindow::Destroy();
    Pump(100);
  }

  void Open(const std::string& baseUrl, int packageTimeBaseMs = 120000) {
    StartWindowOptions o = DemoStartWindowOptions(data_, baseUrl);
    o.places.packageTimeBaseMs = packageTimeBaseMs;
    o.endProgram = [this] { ++endCalls_; };
    o.enterGame = [this] { ++enterCalls_; };
    window_ = StartWindow::Open(o);
    ASSERT_NE(window_, nullptr);
    SetForegroundWindow(window_->Handle());
    ASSERT_TRUE(PumpUntil([this] { return window_->UpdateCheckStarted(); }, 5000));
  }
  HWND Button() const { return window_->ControlNamed("按钮_进入游戏"); }
  HWND Display() const { return window_->ControlNamed("编辑框_显示板"); }
  Text Caption() const { return WindowText(Button()); }
  bool Armed() const { return Caption() == EnterGameCaption() && IsWindowEnabled(Button()); }
  bool WaitArmed(int ms = 60000) { return PumpUntil([this] { return Armed(); }, ms); }
  // Waits until the check is over: the button armed and no package step running.
  bool WaitSettled(int ms = 90000) {
    return PumpUntil([this] { return Armed() && !window_->Updates().PackageBusy(); }, ms);
  }
  std::wstring InData(const char* utf8Name) const { return dataW_ + L"\\" + ToWide(G(utf8Name)); }
  void InstallClient() {
    ASSERT_TRUE(CopyFileW(ProgramBesideThisTest("Varneth3内嵌").c_str(), InData("Varneth3内嵌.exe").c_str(), FALSE));
  }
  std::wstring Site(const DemoSiteOptions& options) {
    std::string why;
    std::wstring site = MakeDemoSite(options, why);
    EXPECT_FALSE(site.empty()) << why;
    return site;
  }
  // A package of the test's own, written as a real zip file.
  std::wstring Package(const char* name, const std::vector<ZipEntrySpec>& entries) {
    const std::wstring path = NewTempFolder(L"qpackage") + L"\\" + ToWide(G(name)) + L".zip";
    EXPECT_TRUE(ZipWriter::Write(std::filesystem::path(path), entries));
    return path;
  }
  bool FailureShown() const { return WindowText(Display()).find(G("更新包下载或校验失败")) != Text::npos; }
  // Every file and folder of the data folder but the marker, the kept release number and the
  // test's own report.
  std::set<std::wstring> DataListing() const {
    std::set<std::wstring> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dataW_)) {
      names.insert(std::filesystem::relative(e.path(), dataW_).wstring());
    }
    for (const char* own : {"辅助运行目录.txt", "发布序号.txt"}) names.erase(ToWide(G(own)));
    names.erase(L"updater-report.txt");
    return names;
  }

  std::wstring dataW_, updaterReport_;
  Text data_;
  DemoUpdateServer server_;
  StartWindow* window_ = nullptr;
  int endCalls_ = 0, enterCalls_ = 0;
};

// A bulletin that never ends is cut off at its size limit and counts as no bulletin, in
// chunks of any size (64 KiB ones meet the limit exactly); one that drips, with or without a
// length announced, or whose headers or its signature's come a byte at a time without end, is
// given up within the check's time, both requests together. Either way the user is told, and
// may enter.
TEST_F(HostileServerTest, EndlessAndDrippingBulletinsEndTheCheckAsNoBulletin) {
  InstallClient();
  START_DEMO_SERVER(server_, Site({}));
  for (const char* mode : {"endless-bulletin", "flood-bulletin", "drip-bulletin", "slow-length-bulletin",
                           "slow-headers-bulletin", "slow-headers-signature"}) {
    SCOPED_TRACE(mode);
    const auto started = std::chrono::steady_clock::now();
    MessageBoxAnswer answer(G("网络未连接"), IDOK, 90000);
    Open(server_.MisbehavingUrl(mode));
    // Idle: the window open and its check under way.
    const size_t idle = MemoryInUse();
    ASSERT_GT(idle, 0u) << "no measure of the memory in use";
    size_t peak = idle;
    ASSERT_TRUE(PumpUntil([&] {
      peak = std::max(peak, MemoryInUse());
      return answer.WaitAnswered(10);
    }, 60000)) << "the check never ended";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(answer.BoxText(), G("未检测到更新信息，可能是网络未连接"));
    ASSERT_TRUE(WaitArmed(10000));
    EXPECT_EQ(WindowText(Display()), G("获取更新日志......"));
    EXPECT_LT(seconds, 30.0) << "the check must end within its 20 s";
    std::printf("[ note ] %s: the check ended after %.1f s; working set idle %.1f MiB, peak %.1f MiB (+%.2f MiB)\n",
                mode, seconds, idle / 1048576.0, peak / 1048576.0, (peak - idle) / 1048576.0);
    EXPECT_LT(peak - idle, size_t{8} << 20) << "the bulletin was read without bound";
    ClickButton(Button());
    EXPECT_EQ(enterCalls_, 1);  // the game can be entered as after any failed check
    enterCalls_ = 0;
    StartWindow::Destroy();
  }
}

// Older signed bulletins served again count as no bulletin; the same one again is accepted;
// a bulletin without a release number, or with a malformed one, counts as none; only a
// signed bulletin raises the kept number.
TEST_F(HostileServerTest, OlderReleasesAreRefusedAndTheKeptNumberOnlyRises) {
  InstallClient();
  const std::wstring kept = InData("发布序号.txt");
  struct Step {
    const char* what;
    std::string release;
    bool signedBulletin;
    bool accepted;
    const char* keptAfter;
  } steps[] = {
      {"a first bulletin", "5", true, true, "5"},
      {"the same release again", "5", true, true, "5"},
      {"an older release, replayed", "4", true, false, "5"},
      {"no release number", "none", true, false, "5"},
      {"a malformed release number", "6a", true, false, "5"},
      {"a release number of 19 digits", "1000000000000000000", true, false, "5"},
      {"a newer release, unsigned", "9", false, false, "5"},
      {"a newer release", "12", true, true, "12"},
      {"the first one again", "5", true, false, "12"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    DemoSiteOptions site;
    site.release = step.release;
    site.noSignature = !step.signedBulletin;
    site.changeLog = std::string("发布") + step.release;
    DemoUpdateServer server;
    START_DEMO_SERVER(server, Site(site));
    std::unique_ptr<MessageBoxAnswer> noBulletin;
    if (!step.accepted) noBulletin = std::make_unique<MessageBoxAnswer>(G("网络未连接"), IDOK);
    Open(server.BaseUrl());
    if (noBulletin) { ASSERT_TRUE(noBulletin->WaitAnswered()); }
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(window_->Updates().Bulletin().mainVersion.empty(), !step.accepted);
    EXPECT_EQ(WindowText(Display()), step.accepted ? G(site.changeLog) : G("获取更新日志......"));
    EXPECT_EQ(ReadWholeFile(kept), step.keptAfter);
    StartWindow::Destroy();
  }
}

// The kept release number fails closed: a kept file that is there but cannot be read or holds
// no number, a new number that cannot be written, or the file's lock held elsewhere, make the
// signed bulletin count as not accepted. Nothing is fetched, the display box says why and
// names the file, no box blames the network, and the kept file stays as it was.
TEST_F(HostileServerTest, AKeptReleaseFileThatCannotVouchRefusesTheBulletin) {
  InstallClient();
  const std::wstring kept = InData("发布序号.txt");
  const Text keptText = data_ + "\\" + G("发布序号.txt");
  struct Case {
    const char* what;
    std::function<void()> prepare;  // makes the fault
    const char* says;
    std::string keptAfter;          // the kept file's bytes afterwards, read once nothing holds it
  };
  UniqueFileHandle held;  // the kept file or its lock, held open by "another program"
  auto write = [&](const std::string& bytes) {
    UniqueFileHandle file(CreateFileW(kept.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(file && WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  };
  const Case cases[] = {
      {"garbled", [&] { write("5x"); }, "发布序号文件的内容不是发布序号", "5x"},
      {"empty", [&] { write(""); }, "发布序号文件的内容不是发布序号", ""},
      {"too long to be a number", [&] { write(std::string(40, '7')); }, "发布序号文件的内容不是发布序号",
       std::string(40, '7')},
      {"held open by another program",
       [&] {
         write("5");
         held.reset(CreateFileW(kept.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
         ASSERT_TRUE(held);
       },
       "发布序号文件无法读取", "5"},
      {"a folder", [&] { ASSERT_TRUE(CreateDirectoryW(kept.c_str(), nullptr)); }, "发布序号文件无法读取", ""},
      {"the new number cannot be written",
       [&] {
         write("5");
         ASSERT_TRUE(CreateDirectoryW((kept + L".new").c_str(), nullptr));
       },
       "发布序号无法写入", "5"},
      {"its lock held by another copy",
       [&] {
         write("5");
         held.reset(CreateFileW((kept + L".lock").c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                OPEN_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
         ASSERT_TRUE(held);
       },
       "发布序号文件正被另一个程序占用", "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    DemoSiteOptions site;
    site.release = "7";
    site.clientVersion = "9.9.9.9";  // an accepted bulletin would fetch the client
    DemoUpdateServer server;
    START_DEMO_SERVER(server, Site(site));
    Open(server.BaseUrl());
    ASSERT_TRUE(WaitSettled()) << "the check did not end (a box left open?)";
    EXPECT_TRUE(window_->Updates().Bulletin().mainVersion.empty());
    const Text display = WindowText(Display());
    EXPECT_EQ(display.find(G(c.says)), 0u) << display;
    EXPECT_NE(display.find(keptText), Text::npos) << "the file is not named: " << display;
    EXPECT_EQ(server.LogText().find("/app/"), std::string::npos);
    StartWindow::Destroy();
    held.reset();
    EXPECT_EQ(ReadWholeFile(kept), c.keptAfter);
    EXPECT_FALSE(FileExistsW(kept + L".lock")) << "the lock was left behind";
    RemoveDirectoryW((kept + L".new").c_str());
    RemoveDirectoryW(kept.c_str());
    DeleteFileW(kept.c_str());
  }
  // Once the file is sound again, the same bulletin is accepted and its number kept.
  DemoSiteOptions site;
  site.release = "7";
  DemoUpdateServer server;
  START_DEMO_SERVER(server, Site(site));
  Open(server.BaseUrl());
  ASSERT_TRUE(WaitSettled());
  EXPECT_FALSE(window_->Updates().Bulletin().mainVersion.empty());
  EXPECT_EQ(ReadWholeFile(kept), "7");
}

// The client package longer or shorter than the bulletin names, or not named at all: no
// client, no zip, the failure line, and the button armed.
TEST_F(HostileServerTest, PackagesOfAnotherSizeThanNamedAreNeverExtracted) {
  START_DEMO_SERVER(server_, Site({}));
  DemoSiteOptions unnamed;
  unnamed.clientSize = "none";
  DemoUpdateServer unnamedServer;
  START_DEMO_SERVER(unnamedServer, Site(unnamed));
  struct Case {
    const char* what;
    std::string baseUrl;
    bool requested;
  } cases[] = {
      {"longer than named", server_.MisbehavingUrl("endless-packages"), true},
      {"shorter than named", server_.MisbehavingUrl("short-packages"), true},
      {"no size named", unnamedServer.BaseUrl(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.baseUrl);
    ASSERT_TRUE(WaitSettled());
    EXPECT_TRUE(FailureShown());
    EXPECT_FALSE(FileExistsW(InData("Varneth3内嵌.exe")));
    EXPECT_FALSE(FileExistsW(InData("dv3nq.zip")));
    EXPECT_TRUE(DataListing().empty());
    if (!c.requested) {
      EXPECT_EQ(unnamedServer.LogText().find("GET /app/dv3nq.zip"), std::string::npos);
    }
    StartWindow::Destroy();
  }
}

// A package that drips, a byte now and then, or whose headers do, never trips the wait for
// the next byte; it ends at its overall limit (shortened here) on the package-failed path: no
// partial file, the old client as it was, the failure line, and the button armed for the
// installed client.
TEST_F(HostileServerTest, ADrippingPackageEndsAtItsOverallLimitAndTheInstalledClientCanBeEntered) {
  InstallClient();
  const std::string oldClient = ReadWholeFile(InData("Varneth3内嵌.exe"));
  DemoSiteOptions site;
  site.clientVersion = "9.9.9.9";
  site.clientZip = Package("dv3nq", {{"Varneth3内嵌.exe", std::string(4000, 'n'), true, true}});
  START_DEMO_SERVER(server_, Site(site));
  struct Case {
    const char* mode;
    const char* logged;  // the server's log line that shows the fault was met
  } cases[] = {
      {"drip-packages", "GET /drip-packages/app/dv3nq.zip dripped"},
      {"slow-headers-packages", "GET /slow-headers-packages/app/dv3nq.zip headers-begun"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto started = std::chrono::steady_clock::now();
    Open(server_.MisbehavingUrl(c.mode), 3000);
    ASSERT_TRUE(PumpUntil([this] { return Caption().rfind(G("初始化："), 0) == 0; }, 30000)) << "no transfer began";
    ASSERT_TRUE(WaitSettled(60000)) << "the transfer went on: " << Caption();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(FailureShown());
    EXPECT_FALSE(FileExistsW(InData("dv3nq.zip"))) << "a partial package";
    EXPECT_EQ(ReadWholeFile(InData("Varneth3内嵌.exe")), oldClient);
    EXPECT_TRUE(PumpUntil([&] { return server_.LogText().find(c.logged) != std::string::npos; }, 10000))
        << server_.LogText();
    std::printf("[ note ] %s with a 3 s base ended %.1f s after the window opened\n", c.mode, seconds);
    ClickButton(Button());
    EXPECT_EQ(enterCalls_, 1);
    enterCalls_ = 0;
    StartWindow::Destroy();
  }
}

// Packages that cannot be extracted whole, or must not be: each leaves the old client byte
// for byte and nothing else in the data folder, shows the failure line and arms the button;
// an updater package of the kind never runs the updater or ends the program.
TEST_F(HostileServerTest, PackagesThatCannotBeExtractedWholeChangeNothing) {
  const std::string newClient = "a newer client, never to be seen";
  ZipEntrySpec encrypted{"readme.txt", "plain", false, false};
  encrypted.encrypted = true;
  struct Case {
    const char* what;
    std::vector<ZipEntrySpec> entries;
    bool folderInTheWay;  // a folder named like the second entry stands in the data folder
  } cases[] = {
      {"a folder in the way halfway", {{"Varneth3内嵌.exe", newClient, true, true}, {"readme.txt", "r", false, true}}, true},
      {"an encrypted entry", {{"Varneth3内嵌.exe", newClient, true, true}, encrypted}, false},
      {"a name cut at a NUL", {{"Varneth3内嵌.exe", newClient, true, true}, {std::string("..\0/x.txt", 9), "x", false, true}}, false},
      {"a control byte", {{"Varneth3内嵌.exe", newClient, true, true}, {"a\x01.txt", "x", false, true}}, false},
      {"a device name", {{"Varneth3内嵌.exe", newClient, true, true}, {"LPT3.txt", "x", false, true}}, false},
      {"a superscript device name", {{"Varneth3内嵌.exe", newClient, true, true}, {"COM¹", "x", true, true}}, false},
  };
  InstallClient();
  const std::string oldClient = ReadWholeFile(InData("Varneth3内嵌.exe"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool updater : {false, true}) {
      SCOPED_TRACE(updater ? "updater package" : "client package");
      if (c.folderInTheWay) { ASSERT_TRUE(CreateDirectoryW(InData("readme.txt").c_str(), nullptr)); }
      std::vector<ZipEntrySpec> entries = c.entries;
      if (updater) entries[0].name = "Quelmar更新程序.exe";
      DemoSiteOptions site;
      (updater ? site.updaterZip : site.clientZip) = Package(updater ? "gxcx" : "dv3nq", entries);
      if (updater) {
        site.mainVersion = "9.9.9.9";
        site.forceFlag = "真";
      } else {
        site.clientVersion = "9.9.9.9";
      }
      DemoUpdateServer server;
      START_DEMO_SERVER(server, Site(site));
      std::unique_ptr<MessageBoxAnswer> newVersion;
      if (updater) newVersion = std::make_unique<MessageBoxAnswer>(G("检测到新版本"), IDOK);
      const std::set<std::wstring> before = DataListing();
      Open(server.BaseUrl());
      if (newVersion) { ASSERT_TRUE(newVersion->WaitAnswered()); }
      ASSERT_TRUE(WaitSettled());
      EXPECT_TRUE(FailureShown());
      EXPECT_EQ(ReadWholeFile(InData("Varneth3内嵌.exe")), oldClient);
      EXPECT_EQ(DataListing(), before);
      EXPECT_FALSE(FileExistsW(InData("Quelmar更新程序.exe")));
      EXPECT_FALSE(window_->Updates().AfterExtractionDone());
      Pump(500);
      EXPECT_EQ(endCalls_, 0) << "the program ended for an updater that was never extracted";
      EXPECT_FALSE(FileExistsW(updaterReport_)) << "something ran";
      StartWindow::Destroy();
      if (c.folderInTheWay) RemoveDirectoryW(InData("readme.txt").c_str());
    }
  }
}

// An update cut off by a power cut after the new client took its place: the next start puts
// the old client back before it reads its version, and says nothing. When an old file cannot
// be put back (something now stands in its way), the temporary folder keeps it and the
// display box says where.
TEST_F(HostileServerTest, AnExtractionCutOffIsPutBackAtTheNextStart) {
  const std::wstring package = Package("dv3nq", {{"Varneth3内嵌.exe", "a newer client, cut off", true, true},
                                                 {"readme.txt", "new readme", false, true}});
  auto leftCutOff = [&] {
    ExtractControl cut;
    cut.cutAfterStep = [](size_t steps) { return steps == 2; };  // the client set aside and replaced
    ASSERT_EQ(ExtractZip(std::u16string(package.begin(), package.end()),
                         std::u16string(dataW_.begin(), dataW_.end()), cut),
              ExtractOutcome::Stopped);
  };
  auto workingFolders = [&] {
    std::vector<std::wstring> found;
    for (const auto& e : std::filesystem::directory_iterator(dataW_)) {
      const std::u16string name = e.path().filename().u16string();
      if (name.rfind(kExtractFolderPrefix, 0) == 0) found.push_back(e.path().wstring());
    }
    return found;
  };
  InstallClient();
  const std::string oldClient = ReadWholeFile(InData("Varneth3内嵌.exe"));
  START_DEMO_SERVER(server_, Site({}));

  leftCutOff();
  ASSERT_NE(ReadWholeFile(InData("Varneth3内嵌.exe")), oldClient);
  Open(server_.BaseUrl());
  ASSERT_TRUE(WaitSettled());
  EXPECT_EQ(ReadWholeFile(InData("Varneth3内嵌.exe")), oldClient);
  EXPECT_FALSE(FileExistsW(InData("readme.txt")));
  EXPECT_TRUE(workingFolders().empty());
  EXPECT_EQ(WindowText(Display()).find(G("未能放回")), Text::npos);
  EXPECT_EQ(server_.LogText().find("GET /app/dv3nq.zip"), std::string::npos) << "the old client counts as installed";
  StartWindow::Destroy();

  leftCutOff();
  ASSERT_TRUE(DeleteFileW(InData("Varneth3内嵌.exe").c_str()));
  ASSERT_TRUE(CreateDirectoryW(InData("Varneth3内嵌.exe").c_str(), nullptr));
  Open(server_.BaseUrl());
  ASSERT_TRUE(WaitSettled());
  const std::vector<std::wstring> kept = workingFolders();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadWholeFile(kept[0] + L"\\0.old"), oldClient);
  EXPECT_NE(WindowText(Display()).find(G("未能放回原处的旧文件保存在：") + FromWide(kept[0])), Text::npos)
      << WindowText(Display());
  StartWindow::Destroy();

  // The way free again, the next start puts the old client back.
  ASSERT_TRUE(RemoveDirectoryW(InData("Varneth3内嵌.exe").c_str()));
  Open(server_.BaseUrl());
  ASSERT_TRUE(WaitSettled());
  EXPECT_EQ(ReadWholeFile(InData("Varneth3内嵌.exe")), oldClient);
  EXPECT_TRUE(workingFolders().empty());
  EXPECT_EQ(WindowText(Display()).find(G("未能放回")), Text::npos);
}

}  // namespace

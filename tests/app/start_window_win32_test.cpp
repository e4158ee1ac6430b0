// The start window against the demo update server: the real window in this process, real
// downloads into a temporary data folder, real packages, real message boxes answered as a
// user would.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/program_state.h"
#include "support/wingui/controls_win32.h"
#include "app/link_addresses.h"
#include "app/start_window_win32.h"
#include "support/win32_text.h"
#include "tests/app/app_fixture_win32.h"
#include "tests/app/demo_start_options_win32.h"
#include "tests/app/skin_colours_win32.h"
#include "tests/beside_this_test_win32.h"
#include "tests/gbk_literal.h"
#include "tests/update/demo_server_win32.h"
#include "tests/update/zip_writer.h"
#include "update/update_service_win32.h"
#include "update/update_settings.h"

namespace {

// Every caption given to the button, as it is set: a caption that lasts less than one look
// at the window (the last progress step before the button is armed) is kept too.
LRESULT CALLBACK RecordCaptions(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR captions) {
  if (message == WM_SETTEXT && lParam != 0) {
    reinterpret_cast<std::set<Text>*>(captions)->insert(FromWide(reinterpret_cast<const wchar_t*>(lParam)));
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

bool FileExistsW(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

class StartWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGlobals();
    dataW_ = NewTempFolder(L"qstart");
    data_ = FromWide(dataW_);
    markerW_ = dataW_ + L"\\" + ToWide(G("辅助运行目录.txt"));
    const StartWindowOptions defaults = DemoStartWindowOptions(data_, "");
    programFolder_ = defaults.places.programFolder.Gbk();
    programFile_ = defaults.places.programFileName.Gbk();
    updaterReport_ = dataW_ + L"\\updater-report.txt";
    SetEnvironmentVariableW(L"QUELMAR_DEMO_UPDATER_REPORT", updaterReport_.c_str());
    SetEnvironmentVariableW(L"QUELMAR_DEMO_UPDATER_CLOSE_MS", L"3000");
  }
  void TearDown() override {
    StartWindow::Destroy();
    Pump(100);
  }

  StartWindowOptions Options() {
    StartWindowOptions o = DemoStartWindowOptions(data_, server_.Port() ? server_.BaseUrl() : "http://127.0.0.1:9");
    o.endProgram = [this] { ++endCalls_; };
    o.enterGame = [this] { ++enterCalls_; };
    return o;
  }
  void Open(const StartWindowOptions& options) {
    window_ = StartWindow::Open(options);
    ASSERT_NE(window_, nullptr);
    SetWindowSubclass(Button(), RecordCaptions, 1, reinterpret_cast<DWORD_PTR>(&captions_));
    SetForegroundWindow(window_->Handle());
    ASSERT_TRUE(PumpUntil([this] { return window_->UpdateCheckStarted(); }, 5000));
  }
  void Open() { Open(Options()); }
  HWND Button() const { return window_->ControlNamed("按钮_进入游戏"); }
  HWND Display() const { return window_->ControlNamed("编辑框_显示板"); }
  Text Caption() const { return WindowText(Button()); }
  bool Armed() const { return Caption() == EnterGameCaption() && IsWindowEnabled(Button()); }
  // Handles messages until the button is armed, remembering every caption it showed.
  bool WaitArmed(int ms = 60000) {
    return PumpUntil([this] {
      captions_.insert(Caption());
      return Armed();
    }, ms);
  }
  std::wstring InData(const char* utf8Name) const { return dataW_ + L"\\" + ToWide(G(utf8Name)); }
  void InstallClient() {
    ASSERT_TRUE(CopyFileW(ProgramBesideThisTest("Varneth3内嵌").c_str(), InData("Varneth3内嵌.exe").c_str(), FALSE));
  }
  void InstallUpdater() {
    ASSERT_TRUE(
        CopyFileW(ProgramBesideThisTest("Quelmar更新程序").c_str(), InData("Quelmar更新程序.exe").c_str(), FALSE));
  }
  std::wstring Site(const DemoSiteOptions& options) {
    std::string why;
    std::wstring site = MakeDemoSite(options, why);
    EXPECT_FALSE(site.empty()) << why;
    return site;
  }
  bool Requested(const std::string& path) const {
    return server_.LogText().find("GET " + path + " ") != std::string::npos;
  }

  std::wstring dataW_, markerW_, updaterReport_;
  Text data_, programFolder_, programFile_;
  DemoUpdateServer server_;
  StartWindow* window_ = nullptr;
  int endCalls_ = 0, enterCalls_ = 0;
  std::set<Text> captions_;
};

// The start window attaches the carried skin: its own display box shows the skin's colours.
TEST_F(StartWindowTest, ItsDisplayBoxAndBackgroundShowTheSkinsColours) {
  {
    MessageBoxAnswer answer(G("网络未连接"), IDOK);
    Open();
    ASSERT_TRUE(answer.WaitAnswered());
  }
  ExpectSkinColoursOn(window_->Handle(), Display(), "the start window's display box");
}

TEST_F(StartWindowTest, CreatedAsDesignedWithTheMarkerFileAndTheFocusOnTheButton) {
  {
    // No update server here: the check ends with its box, which takes the focus meanwhile.
    MessageBoxAnswer answer(G("网络未连接"), IDOK);
    Open();
    ASSERT_TRUE(answer.WaitAnswered());
    EXPECT_EQ(answer.Buttons(), kOkButton);
    EXPECT_FALSE(answer.ShowedIcon());
  }
  ASSERT_TRUE(WaitArmed());
  SetForegroundWindow(window_->Handle());
  Pump(100);
  RECT outer;
  GetWindowRect(window_->Handle(), &outer);
  EXPECT_EQ(outer.left, 50);
  EXPECT_EQ(outer.top, 50);
  EXPECT_EQ(outer.right - outer.left, 326);
  EXPECT_EQ(outer.bottom - outer.top, 249);
  EXPECT_EQ(WindowText(window_->Handle()), G("Quelmar首页"));
  EXPECT_EQ(RectIn(window_->Handle(), Button()).top, 180);
  EXPECT_EQ(RectIn(window_->Handle(), Display()).right, 230);
  // This build gives the links no addresses, so none is shown.
  for (const char* link : {"链接_官方QQ群", "链接_官方网站", "链接_支持作者", "链接_攻略大全", "链接_资料图鉴", "链接_玩家论坛"}) {
    EXPECT_EQ(window_->ControlNamed(link), nullptr) << link;
  }
  // The marker holds the program's full path, with no terminator and no line break.
  EXPECT_EQ(ReadWholeFile(markerW_), programFolder_ + "\\" + programFile_);
  EXPECT_EQ(Program().programFileName, programFile_);

  SetFocus(Display());
  Pump(100);
  EXPECT_EQ(GetFocus(), Button());
  // Tab and Shift+Tab from the button reach the display box, which hands the focus back.
  for (const bool shift : {false, true}) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    PostMessageW(Button(), WM_KEYDOWN, VK_TAB, 1);
    PostMessageW(Button(), WM_KEYUP, VK_TAB, 0xC0000001);
    Pump(100);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(GetFocus(), Button()) << "shift " << shift;
  }
}

// With addresses from the build, the six links are shown, each looking like a link.
TEST_F(StartWindowTest, LinksWithAddressesAreShownAndLookLikeLinks) {
  StartWindowOptions options = Options();
  for (int i = 0; i < kLinkCount; ++i) options.linkAddresses[i] = "http://127.0.0.1:9/link" + std::to_string(i);
  options.linkAddresses[static_cast<int>(Link::Atlas)] = "";
  {
    MessageBoxAnswer answer(G("网络未连接"), IDOK);
    Open(options);
    answer.WaitAnswered();
  }
  int y = -1;
  for (const char* link : {"链接_官方QQ群", "链接_官方网站", "链接_支持作者", "链接_攻略大全", "链接_玩家论坛"}) {
    const HWND label = window_->ControlNamed(link);
    ASSERT_NE(label, nullptr) << link;
    const int top = RectIn(window_->Handle(), label).top;
    EXPECT_GT(top, y) << link;  // one under the other, with no gap for the missing one
    y = top;
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_TRUE(font.lfUnderline) << link;
    HDC dc = GetDC(label);
    SendMessageW(window_->Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label));
    EXPECT_EQ(GetTextColor(dc), LinkLabel::kLinkColour) << link;
    ReleaseDC(label, dc);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    SendMessageW(label, WM_SETCURSOR, reinterpret_cast<WPARAM>(label), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND)) << link;
  }
  EXPECT_EQ(window_->ControlNamed("链接_资料图鉴"), nullptr);
}

TEST_F(StartWindowTest, FirstStartMakesTheDataFolderForTheMarker) {
  const std::wstring fresh = dataW_ + L"\\" + ToWide(G("新用户"));
  StartWindowOptions options = Options();
  options.places.dataFolder = FromWide(fresh);
  options.markerPath = FromWide(fresh + L"\\" + ToWide(G("辅助运行目录.txt")));
  {
    MessageBoxAnswer answer(G("网络未连接"), IDOK);
    Open(options);
    ASSERT_TRUE(answer.WaitAnswered());
    EXPECT_EQ(answer.Buttons(), kOkButton);
  }
  EXPECT_EQ(ReadWholeFile(ToWide(options.markerPath)), programFolder_ + "\\" + programFile_);
}

TEST_F(StartWindowTest, FreshInstallFetchesVerifiesAndExtractsTheClientThenEntersTheGame) {
  START_DEMO_SERVER(server_, Site({}), 400000);
  Open();
  // The progress owns the caption while the package arrives; a click then does nothing.
  ASSERT_TRUE(PumpUntil([this] {
    const Text c = Caption();
    return c.rfind(G("初始化："), 0) == 0 && c != G("初始化：0％");
  }, 30000)) << Caption();
  ClickButton(Button());
  Pump(50);
  EXPECT_EQ(enterCalls_, 0);
  ASSERT_TRUE(WaitArmed());
  EXPECT_TRUE(captions_.count(G("初始化：100％"))) << "the last progress caption";
  EXPECT_TRUE(FileExistsW(InData("Varneth3内嵌.exe")));
  EXPECT_FALSE(FileExistsW(InData("dv3nq.zip")));
  EXPECT_TRUE(window_->Updates().AfterExtractionDone());
  EXPECT_NE(WindowText(Display()).find(G("演示服务器的更新日志")), Text::npos);
  EXPECT_TRUE(Requested("/bbgg.txt"));
  EXPECT_TRUE(Requested("/bbgg.txt.sig"));
  EXPECT_TRUE(Requested("/app/dv3nq.zip"));
  EXPECT_FALSE(Requested("/app/gxcx.zip"));
  EXPECT_GT(window_->Updates().PackageSize(), 0);

  ClickButton(Button());
  EXPECT_EQ(enterCalls_, 1);
  EXPECT_TRUE(PumpUntil([] { return StartWindow::Current() == nullptr; }, 3000));
  EXPECT_EQ(endCalls_, 0);  // entering the game is no close request
}

// An installed client whose version is not the bulletin's is replaced by the package's
// client, byte for byte, with the progress on the button and no box. A bulletin without
// the client's marker names an empty version, which every installed client differs from.
TEST_F(StartWindowTest, AnInstalledClientOtherThanTheBulletinsIsReplacedByThePackage) {
  const std::string packaged = ReadWholeFile(ProgramBesideThisTest("Varneth3内嵌"));
  ASSERT_FALSE(packaged.empty());
  const struct {
    const char* what;
    bool noClientVersion;
  } cases[] = {{"the bulletin names 3.2.7.0", false}, {"the bulletin names no client version", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An older client: a real program with its own version resource (1.1.3.0).
    ASSERT_TRUE(
        CopyFileW(ProgramBesideThisTest("Quelmar更新程序").c_str(), InData("Varneth3内嵌.exe").c_str(), FALSE));
    ASSERT_NE(ReadWholeFile(InData("Varneth3内嵌.exe")), packaged);
    DemoSiteOptions site;
    site.noClientVersion = c.noClientVersion;
    DemoUpdateServer server;
    START_DEMO_SERVER(server, Site(site), 400000);
    StartWindowOptions options = Options();
    options.places.baseUrl = server.BaseUrl();
    captions_.clear();
    MessageBoxAnswer versionBox(G("检测到新版本"), IDOK, 30000);
    MessageBoxAnswer networkBox(G("网络未连接"), IDOK, 30000);
    Open(options);
    ASSERT_TRUE(WaitArmed());
    EXPECT_TRUE(captions_.count(G("初始化：100％"))) << "the last progress caption";
    EXPECT_EQ(ReadWholeFile(InData("Varneth3内嵌.exe")), packaged);
    EXPECT_FALSE(FileExistsW(InData("dv3nq.zip")));
    EXPECT_TRUE(window_->Updates().AfterExtractionDone());
    const std::string log = server.LogText();
    EXPECT_NE(log.find("GET /app/dv3nq.zip 200"), std::string::npos) << log;
    EXPECT_EQ(log.find("/app/gxcx.zip"), std::string::npos) << log;
    EXPECT_TRUE(versionBox.Buttons().empty()) << "a version box";
    EXPECT_TRUE(networkBox.Buttons().empty()) << "a network box";
    StartWindow::Destroy();
    Pump(100);
  }
}

TEST_F(StartWindowTest, UpToDateShowsTheLogAndArmsWithoutAnyDownload) {
  InstallClient();
  START_DEMO_SERVER(server_, Site({}));
  Open();
  ASSERT_TRUE(WaitArmed());
  EXPECT_TRUE(captions_.count(G("检测更新......")));
  EXPECT_FALSE(Requested("/app/dv3nq.zip"));
  EXPECT_FALSE(Requested("/app/gxcx.zip"));
  EXPECT_NE(WindowText(Display()).find(G("演示服务器的更新日志")), Text::npos);
  // A bulletin that begins with a byte order mark reads the same.
  StartWindow::Destroy();
  DemoSiteOptions bom;
  bom.bom = true;
  DemoUpdateServer second;
  START_DEMO_SERVER(second, Site(bom));
  StartWindowOptions options = Options();
  options.places.baseUrl = second.BaseUrl();
  Open(options);
  ASSERT_TRUE(WaitArmed());
  EXPECT_EQ(window_->Updates().Bulletin().mainVersion, "1.1.3.0");
  EXPECT_EQ(second.LogText().find("dv3nq.zip"), std::string::npos);
}

TEST_F(StartWindowTest, BulletinsThatCannotBeTrustedCountAsNoBulletin) {
  InstallClient();
  struct Case {
    const char* what;
    bool noSignature, tamper, noServer;
  } cases[] = {
      {"unsigned", true, false, false},
      {"tampered", false, true, false},
      {"no server", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoUpdateServer server;
    StartWindowOptions options = Options();
    if (!c.noServer) {
      DemoSiteOptions site;
      site.noSignature = c.noSignature;
      site.tamper = c.tamper;
      site.mainVersion = "9.9.9.8";  // trusted, it would ask to update
      START_DEMO_SERVER(server, Site(site));
      options.places.baseUrl = server.BaseUrl();
    }
    MessageBoxAnswer answer(G("网络未连接"), IDOK);
    Open(options);
    ASSERT_TRUE(answer.WaitAnswered());
    EXPECT_EQ(answer.BoxText(), G("未检测到更新信息，可能是网络未连接"));
    EXPECT_EQ(answer.Buttons(), kOkButton);
    EXPECT_FALSE(answer.ShowedIcon());
    ASSERT_TRUE(WaitArmed());
    EXPECT_EQ(WindowText(Display()), G("获取更新日志......"));
    if (!c.noServer) {
      EXPECT_EQ(server.LogText().find("/app/"), std::string::npos);
    }
    StartWindow::Destroy();
  }
}

TEST_F(StartWindowTest, APackageWhoseDigestDiffersIsDeletedAndNeverExtracted) {
  DemoSiteOptions site;
  site.clientDigest = std::string(64, '0');
  START_DEMO_SERVER(server_, Site(site));
  Open();
  ASSERT_TRUE(WaitArmed());
  EXPECT_TRUE(Requested("/app/dv3nq.zip"));
  EXPECT_FALSE(FileExistsW(InData("dv3nq.zip")));
  EXPECT_FALSE(FileExistsW(InData("Varneth3内嵌.exe")));
  EXPECT_NE(WindowText(Display()).find(G("更新包下载或校验失败")), Text::npos);
}

TEST_F(StartWindowTest, OptionalUpdateAnsweredNoGoesOnAsUpToDate) {
  InstallClient();
  DemoSiteOptions site;
  site.mainVersion = "1.1.3.1";
  START_DEMO_SERVER(server_, Site(site));
  MessageBoxAnswer answer(G("检测到新版本"), IDNO);
  Open();
  ASSERT_TRUE(answer.WaitAnswered());
  EXPECT_EQ(answer.BoxText(), G("检测到新版本，是否更新？\r\n\r\n是 = 更新    否 = 继续使用旧版本"));
  EXPECT_EQ(answer.Buttons(), kYesNoButtons);
  EXPECT_FALSE(answer.ShowedIcon());
  ASSERT_TRUE(WaitArmed());
  EXPECT_FALSE(Requested("/app/gxcx.zip"));
  EXPECT_EQ(endCalls_, 0);
}

// A forced update hands over to the updater, but only to the one the signed bulletin names:
// the updater package kept from its extraction still has the bulletin's digest, and the
// updater is byte for byte that package's. One that is not (another release's, damaged, left
// without its package) is fetched again and then run; one that still is not after that is not
// run, and the display box says so. The program ends only when the updater started; one that
// will not start leaves the program open, says why in the display box and arms the button.
TEST_F(StartWindowTest, OnlyTheUpdaterTheBulletinNamesIsStartedAndOnlyThenTheProgramEnds) {
  InstallClient();
  const std::string damaged = "MZ but nothing of a program follows";
  const std::string demoUpdater = ReadWholeFile(ProgramBesideThisTest("Quelmar更新程序"));
  ASSERT_FALSE(demoUpdater.empty());
  const std::wstring damagedPackage = NewTempFolder(L"qupdater") + L"\\gxcx.zip";
  ASSERT_TRUE(ZipWriter::Write(std::filesystem::path(damagedPackage), {{"Quelmar更新程序.exe", damaged, true}}));
  const std::wstring emptyPackage = NewTempFolder(L"qupdater") + L"\\gxcx.zip";
  ASSERT_TRUE(ZipWriter::Write(std::filesystem::path(emptyPackage), {{"说明.txt", "no updater in here", true}}));
  // What the data folder holds before the start.
  enum class Present {
    Nothing,
    Signed,            // the served package kept beside its updater, as its extraction left them
    UpdaterOnly,       // the demo updater without its package
    Damaged,           // a damaged updater without its package
    OtherRelease,      // the demo updater beside a package of another release that holds it
    ChangedAfterward,  // the served package kept, its updater changed since
  };
  // What the server serves as /app/gxcx.zip.
  enum class Served {
    Demo,
    WontStart,    // a package, named by the bulletin, whose updater is damaged
    Mismatching,  // the demo package with a byte changed after the bulletin was signed
    NoUpdater,    // a package, named by the bulletin, that holds no updater
  };
  struct Case {
    const char* what;
    Present present;
    Served served;
    bool fetched;
    bool runs;
    std::vector<const char*> notes;  // in the display box when it does not run
  } cases[] = {
      {"present and signed: started, nothing fetched", Present::Signed, Served::Demo, false, true, {}},
      {"present and signed, will not start", Present::Signed, Served::WontStart, false, false, {"更新程序启动失败："}},
      {"present without its package: fetched again, then run", Present::UpdaterOnly, Served::Demo, true, true, {}},
      {"present and damaged: fetched again, then run", Present::Damaged, Served::Demo, true, true, {}},
      {"present with another release's package: fetched again, then run", Present::OtherRelease, Served::Demo, true,
       true, {}},
      {"present, changed after its extraction: fetched again, then run", Present::ChangedAfterward, Served::Demo,
       true, true, {}},
      {"fetched, starts", Present::Nothing, Served::Demo, true, true, {}},
      {"fetched, will not start", Present::Nothing, Served::WontStart, true, false, {"更新程序启动失败："}},
      {"present, and the server keeps serving a package that differs", Present::UpdaterOnly, Served::Mismatching,
       true, false, {"数据文件夹中的更新程序与更新公告不符", "更新包下载或校验失败"}},
      {"present, and the package fetched holds no updater", Present::UpdaterOnly, Served::NoUpdater, true, false,
       {"数据文件夹中的更新程序与更新公告不符", "下载的更新程序与更新公告不符，未运行更新程序。"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The updater of the case before closes its window after 3 s; its file goes with it.
    ASSERT_TRUE(PumpUntil([this] {
      DeleteFileW(InData("Quelmar更新程序.exe").c_str());
      return !FileExistsW(InData("Quelmar更新程序.exe"));
    }, 30000)) << "the updater before still runs";
    DeleteFileW(InData("gxcx.zip").c_str());
    DeleteFileW(updaterReport_.c_str());
    endCalls_ = enterCalls_ = 0;
    DemoSiteOptions site;
    site.mainVersion = "1.1.3.00";  // versions compare as texts
    site.forceFlag = "真";
    if (c.served == Served::WontStart) site.updaterZip = damagedPackage;
    if (c.served == Served::NoUpdater) site.updaterZip = emptyPackage;
    const std::wstring siteFolder = Site(site);
    const std::wstring served = siteFolder + L"\\app\\gxcx.zip";
    const std::string signedPackage = ReadWholeFile(served);
    ASSERT_FALSE(signedPackage.empty());
    if (c.served == Served::Mismatching) {
      std::string changed = signedPackage;
      changed[changed.size() / 2] ^= 0x01;
      ASSERT_TRUE(WriteWholeFile(served, changed));
    }
    switch (c.present) {
      case Present::Nothing:
        break;
      case Present::Signed:
        ASSERT_TRUE(CopyFileW(served.c_str(), InData("gxcx.zip").c_str(), FALSE));
        ASSERT_TRUE(WriteWholeFile(InData("Quelmar更新程序.exe"), c.served == Served::WontStart ? damaged : demoUpdater));
        break;
      case Present::UpdaterOnly:
        InstallUpdater();
        break;
      case Present::Damaged:
        ASSERT_TRUE(WriteWholeFile(InData("Quelmar更新程序.exe"), damaged));
        break;
      case Present::OtherRelease:
        ASSERT_TRUE(ZipWriter::Write(std::filesystem::path(InData("gxcx.zip")),
                                     {{"Quelmar更新程序.exe", demoUpdater, true}, {"更新说明.txt", "旧版", true}}));
        InstallUpdater();
        break;
      case Present::ChangedAfterward:
        ASSERT_TRUE(CopyFileW(served.c_str(), InData("gxcx.zip").c_str(), FALSE));
        ASSERT_TRUE(WriteWholeFile(InData("Quelmar更新程序.exe"), demoUpdater + "appended"));
        break;
    }
    DemoUpdateServer server;
    START_DEMO_SERVER(server, siteFolder);
    StartWindowOptions options = Options();
    options.places.baseUrl = server.BaseUrl();
    MessageBoxAnswer answer(G("检测到新版本"), IDOK);
    Open(options);
    ASSERT_TRUE(answer.WaitAnswered());
    EXPECT_EQ(answer.BoxText(), G("检测到新版本，点击确定开始自动更新。"));
    EXPECT_EQ(answer.Buttons(), kOkButton);
    if (c.runs) {
      ASSERT_TRUE(PumpUntil([this] { return endCalls_ == 1; }, 60000)) << WindowText(Display());
      EXPECT_TRUE(PumpUntil([this] { return FileExistsW(updaterReport_); }, 20000)) << "the updater did not run";
      EXPECT_TRUE(ReadWholeFile(InData("Quelmar更新程序.exe")) == demoUpdater) << "another updater ran";
      // An updater fetched again because the one there differed says why on its way.
      EXPECT_EQ(WindowText(Display()).find(G("数据文件夹中的更新程序与更新公告不符")) != Text::npos,
                c.present != Present::Nothing && c.fetched)
          << WindowText(Display());
    } else {
      ASSERT_TRUE(PumpUntil([&] {
        const Text shown = WindowText(Display());
        for (const char* note : c.notes) {
          if (shown.find(G(note)) == Text::npos) return false;
        }
        return Armed() && !window_->Updates().PackageBusy() &&
               (!c.fetched || window_->Updates().AfterExtractionDone() || c.served == Served::Mismatching);
      }, 60000)) << WindowText(Display());
      // The failure is shown where the program would have ended: no end can follow it.
      ASSERT_TRUE(PumpPastPostedMessages());
      EXPECT_EQ(endCalls_, 0) << "the program ended though the updater did not start";
      EXPECT_FALSE(FileExistsW(updaterReport_)) << "an updater ran";
      EXPECT_NE(WindowText(Display()).find(G("演示服务器的更新日志")), Text::npos) << "the log is shown as well";
      ClickButton(Button());
      EXPECT_EQ(enterCalls_, 1) << "the game could not be entered";
    }
    EXPECT_EQ(server.LogText().find("GET /app/gxcx.zip ") != std::string::npos, c.fetched) << server.LogText();
    // The package the bulletin names stays beside its updater for the next start's check; one
    // that differs is never kept.
    if (c.served == Served::Mismatching) {
      EXPECT_FALSE(FileExistsW(InData("gxcx.zip")));
    } else {
      EXPECT_TRUE(ReadWholeFile(InData("gxcx.zip")) == signedPackage) << "the bulletin's package is not kept";
    }
    StartWindow::Destroy();
  }
}

// The updater finds the program through the run-directory marker alone, so it is not started
// while the marker names another program. Where GBK cannot write the program's path no marker
// is written and one a copy of the program elsewhere left is removed; a marker that cannot be
// replaced (another program holds it open) stays as it is. Either way the program does not hand over, whether its
// updater is there or would be fetched, and the display box says why.
TEST_F(StartWindowTest, TheUpdaterIsNotStartedWhileTheMarkerNamesAnotherProgram) {
  InstallClient();
  DemoSiteOptions site;
  site.mainVersion = "1.1.3.1";
  site.forceFlag = "真";
  const std::wstring siteFolder = Site(site);
  const std::wstring outside = dataW_ + L"\\Quelmar-\uD55C\U0001F600";
  ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(ProgramBesideThisTest("Quelmar").c_str(), (outside + L"\\Quelmar.exe").c_str(), FALSE));
  const std::string otherProgram = "C:\\Games\\Quelmar\\Quelmar.exe";
  struct Case {
    const char* what;
    bool outsideGbk;  // the program runs in a folder GBK cannot name
    bool present;     // the signed updater is there; otherwise it would be fetched
    bool held;        // another program holds the marker open for reading
    const char* note;
  } cases[] = {
      {"outside GBK, the signed updater present", true, true, false, "更新程序无法找到本程序，未运行更新程序。"},
      {"outside GBK, the updater to be fetched", true, false, false, "更新程序无法找到本程序，未运行更新程序。"},
      {"a marker held open by another program, the signed updater present", false, true, true,
       "运行目录标记文件没有记下本程序的路径，未运行更新程序："},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(InData("Quelmar更新程序.exe").c_str());
    DeleteFileW(InData("gxcx.zip").c_str());
    if (c.present) {
      ASSERT_TRUE(CopyFileW((siteFolder + L"\\app\\gxcx.zip").c_str(), InData("gxcx.zip").c_str(), FALSE));
      InstallUpdater();
    }
    ASSERT_TRUE(WriteWholeFile(markerW_, otherProgram));
    UniqueFileHandle holder;
    if (c.held) {
      holder = UniqueFileHandle(
          CreateFileW(markerW_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(holder);
    }
    endCalls_ = 0;
    DemoUpdateServer server;
    START_DEMO_SERVER(server, siteFolder);
    StartWindowOptions options = Options();
    options.places.baseUrl = server.BaseUrl();
    if (c.outsideGbk) {
      options.places.programFolder = PathFromWide(outside);
      options.places.programFileName = "Quelmar.exe";
    }
    MessageBoxAnswer answer(G("检测到新版本"), IDOK);
    Open(options);
    if (c.outsideGbk) {
      EXPECT_FALSE(FileExistsW(markerW_)) << "the other program's marker stayed";
    } else {
      EXPECT_EQ(ReadWholeFile(markerW_), otherProgram);
    }
    ASSERT_TRUE(answer.WaitAnswered());
    ASSERT_TRUE(PumpUntil([&] { return WindowText(Display()).find(G(c.note)) != Text::npos && Armed(); }, 60000))
        << WindowText(Display());
    ASSERT_TRUE(PumpPastPostedMessages());
    EXPECT_EQ(endCalls_, 0) << "handed over to an updater sent to another program";
    EXPECT_FALSE(FileExistsW(updaterReport_)) << "an updater ran";
    const Text shown = WindowText(Display());
    EXPECT_EQ(shown.find(G("程序所在的路径含有GBK编码无法表示的字符，未写入运行目录标记文件 ")) != Text::npos,
              c.outsideGbk)
        << shown;
    EXPECT_NE(shown.find(G("演示服务器的更新日志")), Text::npos) << shown;
    EXPECT_EQ(server.LogText().find("/app/gxcx.zip"), std::string::npos)
        << "an updater that cannot find the program was fetched";
    ClickButton(Button());
    EXPECT_EQ(enterCalls_, 1) << "the game could not be entered";
    enterCalls_ = 0;
    StartWindow::Destroy();
  }
}

// The close box ends the program during a download: the program's own exit clean-up ends
// the transfer, and no partial package is left behind.
TEST_F(StartWindowTest, CloseBoxEndsTheProgramAlsoDuringADownload) {
  START_DEMO_SERVER(server_, Site({}), 20000);  // the package would take many seconds
  StartWindowOptions options = Options();
  // EndProgram without the end of the process.
  options.endProgram = [this] {
    ++endCalls_;
    ExitCleanup();
  };
  Open(options);
  ASSERT_TRUE(PumpUntil([this] {
    const Text c = Caption();
    return c.rfind(G("初始化："), 0) == 0 && c != G("初始化：0％");
  }, 30000)) << Caption();
  ASSERT_TRUE(FileExistsW(InData("dv3nq.zip")));
  SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(endCalls_, 1);
  EXPECT_TRUE(PumpUntil([this] { return !FileExistsW(InData("dv3nq.zip")); }, 5000)) << "a partial package";
  // The ended transfer takes the package-failed path, which arms the button: the caption
  // shows no progress any more, and stays so.
  EXPECT_TRUE(PumpUntil([this] {
    return !window_->Updates().PackageBusy() && Caption().rfind(G("初始化："), 0) != 0;
  }, 5000)) << "the transfer went on: " << Caption();
  const Text caption = Caption();
  Pump(3000);
  EXPECT_FALSE(FileExistsW(InData("dv3nq.zip")));
  EXPECT_FALSE(FileExistsW(InData("Varneth3内嵌.exe")));
  EXPECT_EQ(Caption(), caption) << "the transfer went on";
}

// The extension is compared as Windows compares names, without case; a program named
// otherwise checks nothing and arms at once.
TEST_F(StartWindowTest, TheProgramsOwnNameInAnyCaseChecksAndAnyOtherArmsAtOnce) {
  InstallClient();
  struct Case {
    const char* name;
    bool checks;
  } cases[] = {
      {"Quelmar.EXE", true},
      {"Quelmar.Exe", true},
      {"Quelmar.exe.bak", false},
      {"Quelmar.ex", false},
      {"Quelmar", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoUpdateServer server;
    START_DEMO_SERVER(server, Site({}));
    StartWindowOptions options = Options();
    options.places.baseUrl = server.BaseUrl();
    options.places.programFileName = c.name;
    Open(options);
    ASSERT_TRUE(WaitArmed(c.checks ? 60000 : 10000));
    if (c.checks) {
      EXPECT_EQ(window_->Updates().Bulletin().mainVersion, "1.1.3.0");
      EXPECT_NE(WindowText(Display()).find(G("演示服务器的更新日志")), Text::npos);
    } else {
      Pump(300);
      EXPECT_EQ(server.LogText().find("GET"), std::string::npos);
      EXPECT_EQ(WindowText(Display()), G("获取更新日志......"));
    }
    StartWindow::Destroy();
  }
}

}  // namespace

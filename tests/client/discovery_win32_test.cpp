// Finding, starting, ending and discovering the demo client as real processes and windows.
#include <shlobj.h>
#include <tlhelp32.h>

#include <atomic>
#include <memory>

#include "app/program_state.h"
#include "support/win32_text.h"
#include "client/client_host_win32.h"
#include "client/client_place.h"
#include "client/discovery_win32.h"
#include "tests/client/client_fixture_win32.h"
#include "tests/gbk_literal.h"

namespace {

const std::wstring kMainTitle = ToWide(G("Varneth3 Dorvik内嵌 演示客户端"));

class DiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EndEveryDemoClient();
    InitGlobals();
  }
  void TearDown() override { EndEveryDemoClient(); }
};

TEST_F(DiscoveryTest, UpperCaseExeVariantIsFoundIgnoringCaseAndKilled) {
  const std::wstring folder = FreshTempFolder(L"qc_upper");
  const std::wstring upper = folder + L"\\" + ToWide(G("Varneth3内嵌.EXE"));
  ASSERT_TRUE(CopyFileW(DemoClientPath().c_str(), upper.c_str(), FALSE));
  DemoClientProcess client(upper, {});
  ASSERT_TRUE(client.Started());
  ASSERT_NE(WaitForVisibleWindow(client.Pid(), kMainTitle, 15000), nullptr);

  EXPECT_EQ(FindProcessByName(ClientExeName(), false), client.Pid());
  EXPECT_EQ(FindProcessByName(ClientExeName(), true), 0u);
  EXPECT_EQ(FindProcessByName(G("Varneth3内嵌.EXE"), true), client.Pid());
  EXPECT_TRUE(ProcessExists(ClientExeName()));
  EXPECT_FALSE(ProcessExists(G("Varneth3内置.exe")));
  const HWND window = FindProcessWindow(client.Pid(), ClientTitleFragment(), std::nullopt, 5000);
  EXPECT_NE(window, nullptr);
  // the fragment is matched byte for byte, so another letter case finds nothing
  EXPECT_EQ(FindProcessWindow(client.Pid(), G("dorvik内嵌"), std::nullopt, 5000), nullptr);

  EXPECT_TRUE(KillProcess(client.Pid()));
  EXPECT_EQ(WaitForSingleObject(client.Handle(), 10000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(client.Handle(), &code);
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(ProcessExists(ClientExeName()));
  EXPECT_EQ(FindProcessByName(ClientExeName(), false), 0u);
  EXPECT_FALSE(KillProcess(0));  // no such process: fails quietly
}

TEST_F(DiscoveryTest, FirstVisibleWindowDecidesSoASplashGivesWindowZero) {
  DemoClientProcess client(DemoClientPath(), {L"--splash"});
  ASSERT_TRUE(client.Started());
  const HWND main = WaitForVisibleWindow(client.Pid(), kMainTitle, 15000);
  const HWND splash = WaitForVisibleWindow(client.Pid(), ToWide(G("Varneth3 启动中")), 15000);
  ASSERT_NE(main, nullptr);
  ASSERT_NE(splash, nullptr);
  // The main window carries the fragment, but the topmost splash comes first and decides.
  EXPECT_EQ(FindProcessWindow(client.Pid(), ClientTitleFragment(), std::nullopt, 5000), nullptr);
  EXPECT_EQ(FindProcessWindow(client.Pid(), std::nullopt, std::nullopt, 5000), splash);
  EXPECT_EQ(FindProcessWindow(client.Pid(), std::nullopt, G("DemoClient"), 5000), splash);
  EXPECT_EQ(FindProcessWindow(client.Pid(), G("启动"), G("NoSuchClass"), 5000), nullptr);
  // Hidden windows count when visibleOnly is off, and then they may come first.
  const HWND any = FindProcessWindow(client.Pid(), std::nullopt, std::nullopt, 5000, false);
  DWORD owner = 0;
  GetWindowThreadProcessId(any, &owner);
  EXPECT_EQ(owner, client.Pid());
}

TEST_F(DiscoveryTest, WindowSearchForAProcessWithoutWindowsEndsAtItsLimit) {
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(FindProcessWindow(GetCurrentProcessId() + 100000, ClientTitleFragment(), std::nullopt, 300), nullptr);
  const ULONGLONG waited = GetTickCount64() - start;
  EXPECT_GE(waited, 290u);
  EXPECT_LT(waited, 5000u);
}

TEST_F(DiscoveryTest, OfTwoClientsTheFirstInSnapshotOrderWins) {
  DemoClientProcess first(DemoClientPath(), {});
  DemoClientProcess second(DemoClientPath(), {});
  ASSERT_TRUE(first.Started() && second.Started());
  uint32_t expected = 0;
  {
    UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more && !expected;
         more = Process32NextW(snapshot.get(), &entry)) {
      if (entry.th32ProcessID == first.Pid() || entry.th32ProcessID == second.Pid()) expected = entry.th32ProcessID;
    }
  }
  ASSERT_NE(expected, 0u);
  EXPECT_EQ(FindProcessByName(ClientExeName(), false), expected);
}

TEST_F(DiscoveryTest, StartClientStartsItHiddenThenItIsDiscovered) {
  const std::wstring report = FreshTempFolder(L"qc_start") + L"\\report.txt";
  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", report.c_str());
  HostWindow host;
  ClientHost hosting(host.Handle(), FromWide(DemoClientPath()));
  ASSERT_TRUE(StartClient(FromWide(DemoClientPath())));
  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", nullptr);
  hosting.DiscoverClient();
  const DemoReport started = WaitForDemoReport(report, [](const DemoReport& r) { return r.Pid() != 0; });
  EXPECT_EQ(started.fields.at("startup_flags"), std::to_string(STARTF_USESHOWWINDOW));
  EXPECT_EQ(started.fields.at("startup_show"), std::to_string(SW_HIDE));
  EXPECT_EQ(Program().clientExeName, ClientExeName());
  EXPECT_EQ(static_cast<uint32_t>(Program().targetProcessId), started.Pid());
  EXPECT_EQ(hosting.ClientWindow(), started.Window());
  EXPECT_TRUE(IsWindowVisible(hosting.ClientWindow()));  // the client showed itself
  EXPECT_EQ(hosting.ClientOriginalParent(), nullptr);
  EXPECT_FALSE(StartClient(G("C:\\no\\such\\folder\\Varneth3内嵌.exe")));
}

TEST(DataFolder, IsTheDocumentsFolderWithTheClientInside) {
  const Text documents = DocumentsFolder();
  ASSERT_FALSE(documents.empty());
  wchar_t shell[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, shell, CSIDL_PERSONAL, FALSE));
  EXPECT_EQ(documents, FromWide(shell));
  EXPECT_EQ(DataFolder(), documents + "\\Varneth3Quelmar");
  EXPECT_EQ(ClientProgramPath(), documents + G("/Varneth3Quelmar/Varneth3内嵌.exe"));
}

// Watches for the message box of this process titled 信息：, keeps its text and presses OK.
class MessageBoxWatcher {
 public:
  MessageBoxWatcher() : thread_(CreateThread(nullptr, 0, Run, this, 0, nullptr)) {}
  ~MessageBoxWatcher() {
    stop_ = true;
    WaitForSingleObject(thread_.get(), 10000);
  }
  std::wstring Text() const { return text_; }
  int Seen() const { return seen_; }

 private:
  static DWORD WINAPI Run(void* self) {
    auto* w = static_cast<MessageBoxWatcher*>(self);
    const std::wstring title = ToWide(G("信息："));
    while (!w->stop_) {
      HWND box = nullptr;
      while ((box = FindWindowExW(nullptr, box, L"#32770", title.c_str())) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(box, &owner);
        if (owner != GetCurrentProcessId() || !IsWindowVisible(box)) continue;
        wchar_t text[2048] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 2048);
        w->text_ = text;
        ++w->seen_;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        Sleep(500);
      }
      Sleep(50);
    }
    return 0;
  }
  std::atomic<bool> stop_{false};
  std::wstring text_;
  std::atomic<int> seen_{0};
  UniqueHandle thread_;
};

TEST_F(DiscoveryTest, WithoutAClientDiscoveryWaitsItsBoundThenTellsTheUserWhereTheClientBelongs) {
  HostWindow host;
  const Text expectedPath = G("C:\\客户端\\Varneth3内嵌.exe");
  ClientHost hosting(host.Handle(), expectedPath);
  Program().targetProcessId = 1234;  // whatever an earlier discovery left
  MessageBoxWatcher watcher;
  const ULONGLONG start = GetTickCount64();
  hosting.DiscoverClient();
  const ULONGLONG waited = GetTickCount64() - start;
  EXPECT_GE(waited, static_cast<ULONGLONG>(kMissingClientWaitMs));
  EXPECT_LT(waited, static_cast<ULONGLONG>(kMissingClientWaitMs) + 20000);
  EXPECT_EQ(Program().targetProcessId, 0);
  EXPECT_EQ(hosting.ClientWindow(), nullptr);
  EXPECT_EQ(hosting.ClientOriginalParent(), nullptr);
  ASSERT_EQ(watcher.Seen(), 1);
  const Text shown = FromWide(watcher.Text());
  EXPECT_NE(shown.find(ClientExeName()), Text::npos) << GbkToUtf8(shown);
  EXPECT_NE(shown.find(expectedPath), Text::npos) << GbkToUtf8(shown);
}

TEST_F(DiscoveryTest, AClientThatAppearsDuringTheBoundedWaitIsDiscovered) {
  HostWindow host;
  ClientHost hosting(host.Handle(), FromWide(DemoClientPath()));
  // Started a moment after discovery began: the posted task runs inside its wait.
  std::unique_ptr<DemoClientProcess> client;
  host.PostTask([&] { client = std::make_unique<DemoClientProcess>(DemoClientPath(), std::vector<std::wstring>{}); });
  MessageBoxWatcher watcher;
  hosting.DiscoverClient();
  ASSERT_TRUE(client && client->Started());
  EXPECT_EQ(static_cast<uint32_t>(Program().targetProcessId), client->Pid());
  EXPECT_NE(hosting.ClientWindow(), nullptr);
  EXPECT_EQ(watcher.Seen(), 0);
}

}  // namespace

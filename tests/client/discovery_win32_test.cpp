// Finding, starting, ending and discovering the demo client as real processes and windows.
#include <shlobj.h>
#include <tlhelp32.h>

#include <atomic>
#include <memory>

#include "client/client_record.h"
#include "app/program_state.h"
#include "support/win32_text.h"
#include "client/client_host_win32.h"
#include "client/client_place.h"
#include "client/discovery_win32.h"
#include "engine/process_access.h"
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

TEST_F(DiscoveryTest, WindowSearchForARunningProcessWithoutThatWindowEndsAtItsLimit) {
  // This test program runs on and shows no window with the fragment.
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(FindProcessWindow(GetCurrentProcessId(), G("没有这样的窗口"), std::nullopt, 300, false), nullptr);
  const ULONGLONG waited = GetTickCount64() - start;
  EXPECT_GE(waited, 290u);
  EXPECT_LT(waited, 5000u);
}

// A search without a limit would otherwise last a year: it ends once the process has
// ended, and at once for a process that is not there.
TEST_F(DiscoveryTest, WindowSearchEndsWhenTheProcessEndsBeforeShowingAWindow) {
  DemoClientProcess client(DemoClientPath(), {L"--exit-before-window"});
  ASSERT_TRUE(client.Started());
  ULONGLONG start = GetTickCount64();
  EXPECT_EQ(FindProcessWindow(client.Pid(), ClientTitleFragment(), std::nullopt, 30000), nullptr);
  EXPECT_LT(GetTickCount64() - start, 15000u);
  EXPECT_EQ(WaitForSingleObject(client.Handle(), 0), WAIT_OBJECT_0);
  start = GetTickCount64();
  EXPECT_EQ(FindProcessWindow(client.Pid(), ClientTitleFragment(), std::nullopt, 30000), nullptr);
  EXPECT_EQ(FindProcessWindow(0, ClientTitleFragment(), std::nullopt, std::nullopt), nullptr);
  EXPECT_LT(GetTickCount64() - start, 1000u);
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
  StartedClient client = StartClient(FromWide(DemoClientPath()));
  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", nullptr);
  ASSERT_TRUE(client);
  const ProcessIdentity identity = client.Identity();
  hosting.DiscoverClient(std::move(client));
  const DemoReport started = WaitForDemoReport(report, [](const DemoReport& r) { return r.Pid() != 0; });
  EXPECT_EQ(started.fields.at("startup_flags"), std::to_string(STARTF_USESHOWWINDOW));
  EXPECT_EQ(started.fields.at("startup_show"), std::to_string(SW_HIDE));
  EXPECT_EQ(TheClientRecord().clientExeName, ClientExeName());
  EXPECT_EQ(static_cast<uint32_t>(TheClientRecord().targetProcessId), started.Pid());
  EXPECT_EQ(identity.id, started.Pid());
  EXPECT_EQ(hosting.TargetProcess(), identity);
  EXPECT_EQ(IdentifyProcess(started.Pid()), identity);  // as the memory engine reads it
  EXPECT_EQ(hosting.ClientWindow(), started.Window());
  EXPECT_TRUE(IsWindowVisible(hosting.ClientWindow()));  // the client showed itself
  EXPECT_EQ(hosting.ClientOriginalParent(), nullptr);
  EXPECT_FALSE(StartClient(G("C:\\no\\such\\folder\\Varneth3内嵌.exe")));
}

TEST(DataFolder, IsTheDocumentsFolderWithTheClientInside) {
  const FilePath documents = DocumentsFolderPath();
  ASSERT_FALSE(documents.empty());
  wchar_t shell[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, shell, CSIDL_PERSONAL, FALSE));
  EXPECT_EQ(ToWide(documents), shell);
  EXPECT_EQ(ToWide(DataFolderPath()), ToWide(documents) + L"\\Varneth3Quelmar");
  EXPECT_EQ(ToWide(ClientProgramPath()), ToWide(documents + G("/Varneth3Quelmar/Varneth3内嵌.exe")));
}

// When the program's own start fails, no client is hosted, not even a process of the
// client's name that runs already: the user is told at once where the client belongs.
TEST_F(DiscoveryTest, WhenTheOwnStartFailsNoClientIsHostedAndTheUserIsToldWhereTheClientBelongs) {
  DemoClientProcess other(DemoClientPath(), {});
  ASSERT_TRUE(other.Started());
  ASSERT_NE(WaitForVisibleWindow(other.Pid(), kMainTitle, 15000), nullptr);
  HostWindow host;
  const Text expectedPath = G("C:\\客户端\\Varneth3内嵌.exe");
  ClientHost hosting(host.Handle(), expectedPath);
  TheClientRecord().targetProcessId = 1234;  // whatever an earlier discovery left
  MessageBoxWatcher watcher;
  const ULONGLONG start = GetTickCount64();
  hosting.HostAtCreation(StartClient(expectedPath));
  EXPECT_LT(GetTickCount64() - start, 5000u);
  EXPECT_EQ(TheClientRecord().targetProcessId, 0);
  EXPECT_EQ(hosting.TargetProcess(), ProcessIdentity{});
  EXPECT_EQ(hosting.ClientWindow(), nullptr);
  EXPECT_EQ(hosting.ClientOriginalParent(), nullptr);
  EXPECT_FALSE(hosting.Channel().Connected());
  ASSERT_EQ(watcher.Seen(), 1);
  const Text shown = FromWide(watcher.Text());
  EXPECT_NE(shown.find(ClientExeName()), Text::npos) << GbkToUtf8(shown);
  EXPECT_NE(shown.find(expectedPath), Text::npos) << GbkToUtf8(shown);
  EXPECT_NE(shown.find(G("崩溃修复")), Text::npos) << GbkToUtf8(shown);
  EXPECT_FALSE(hosting.KillClient());
  EXPECT_EQ(WaitForSingleObject(other.Handle(), 300), WAIT_TIMEOUT);  // the other one runs on
}

}  // namespace

namespace {

// Sets an environment variable for the life of a scope.
class EnvironmentScope {
 public:
  EnvironmentScope(const wchar_t* name, const std::wstring& value) : name_(name) {
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~EnvironmentScope() { SetEnvironmentVariableW(name_, nullptr); }

 private:
  const wchar_t* name_;
};

// The client is found by name, then it ends before it ever shows a window: discovery ends,
// forgets the process and tells the user, instead of waiting a year.
TEST_F(DiscoveryTest, AClientThatEndsBeforeItsWindowEndsDiscoveryWithTheMissingClientMessage) {
  HostWindow host;
  ClientHost hosting(host.Handle(), FromWide(DemoClientPath()));
  DemoClientProcess client(DemoClientPath(), {L"--exit-before-window"});
  ASSERT_TRUE(client.Started());
  MessageBoxWatcher watcher;
  const ULONGLONG start = GetTickCount64();
  hosting.DiscoverClient(client.Handover());
  EXPECT_LT(GetTickCount64() - start, 15000u);
  EXPECT_EQ(hosting.ClientWindow(), nullptr);
  EXPECT_EQ(TheClientRecord().targetProcessId, 0);
  EXPECT_EQ(hosting.TargetProcess(), ProcessIdentity{});
  ASSERT_EQ(watcher.Seen(), 1);
  const Text shown = FromWide(watcher.Text());
  EXPECT_NE(shown.find(G("在显示窗口之前就已退出")), Text::npos) << GbkToUtf8(shown);
}

// A repair whose new client ends before its window returns, and the next 崩溃修复 works.
TEST_F(DiscoveryTest, ARepairWhoseClientEndsEarlyReturnsAndTheNextRepairWorks) {
  HostWindow host;
  ClientHost hosting(host.Handle(), FromWide(DemoClientPath()));
  MessageBoxWatcher watcher;
  {
    const EnvironmentScope failing(L"QUELMAR_DEMO_EXIT_BEFORE_WINDOW", L"1");
    EXPECT_TRUE(hosting.RepairClient());
  }
  EXPECT_FALSE(hosting.Repairing());
  EXPECT_EQ(hosting.ClientWindow(), nullptr);
  EXPECT_GE(watcher.Seen(), 1);
  EXPECT_TRUE(hosting.RepairClient());
  ASSERT_NE(hosting.ClientWindow(), nullptr);
  DWORD owner = 0;
  GetWindowThreadProcessId(hosting.ClientWindow(), &owner);
  EXPECT_EQ(owner, hosting.TargetProcess().id);
  EXPECT_EQ(static_cast<uint32_t>(TheClientRecord().targetProcessId), owner);
}

// TargetProcessId is known before the window search: a close query's Yes inside the wait
// ends the very client being waited for, and the wait ends with it. A 崩溃修复 and the
// command buttons clicked inside the wait do nothing: no second client is started.
TEST_F(DiscoveryTest, InsideTheCreationWaitTheClientIsKnownAndTheClientButtonsAreInert) {
  HostWindow host;
  ClientHost hosting(host.Handle(), FromWide(DemoClientPath()));
  // A client still loading: it shows no window for a while (it would end by itself later).
  DemoClientProcess client(DemoClientPath(), {L"--exit-before-window"});
  ASSERT_TRUE(client.Started());
  const uint32_t started = client.Pid();
  int repaired = -1;
  uint32_t knownInWait = 0;
  bool killed = false;
  MessageBoxWatcher watcher;
  host.PostTask([&] {
    knownInWait = static_cast<uint32_t>(TheClientRecord().targetProcessId);
    repaired = hosting.RepairClient() ? 1 : 0;
    hosting.OnDetachClick();
    hosting.OnEmbedClick();
    killed = hosting.KillClient();
  });
  hosting.HostAtCreation(client.Handover());
  EXPECT_FALSE(hosting.Hosting());
  EXPECT_EQ(knownInWait, started);
  EXPECT_EQ(repaired, 0);
  EXPECT_TRUE(killed);
  DWORD code = 99;
  EXPECT_EQ(WaitForSingleObject(client.Handle(), 5000), WAIT_OBJECT_0);
  GetExitCodeProcess(client.Handle(), &code);
  EXPECT_EQ(code, 0u);  // ended by the kill, not by itself
  EXPECT_FALSE(ProcessExists(ClientExeName()));  // and no second client was started
  EXPECT_EQ(hosting.ClientWindow(), nullptr);
  EXPECT_EQ(watcher.Seen(), 1);
  EXPECT_FALSE(hosting.KillClient());  // nothing left to end
}

// The client found by discovery is ended by its identity only: once it has ended, a kill
// or a repair ends no other process, even one with the client's name.
TEST_F(DiscoveryTest, AnEndedClientIsNeverMistakenForAnotherProcess) {
  HostWindow host;
  ClientHost hosting(host.Handle(), FromWide(DemoClientPath()));
  {
    DemoClientProcess first(DemoClientPath(), {});
    ASSERT_TRUE(first.Started());
    ASSERT_NE(WaitForVisibleWindow(first.Pid(), kMainTitle, 15000), nullptr);
    hosting.DiscoverClient(first.Handover());
    ASSERT_EQ(hosting.TargetProcess().id, first.Pid());
    TerminateProcess(first.Handle(), 7);
    WaitForSingleObject(first.Handle(), 10000);
  }
  DemoClientProcess other(DemoClientPath(), {});
  ASSERT_TRUE(other.Started());
  ASSERT_NE(WaitForVisibleWindow(other.Pid(), kMainTitle, 15000), nullptr);
  EXPECT_FALSE(hosting.KillClient());
  EXPECT_EQ(WaitForSingleObject(other.Handle(), 500), WAIT_TIMEOUT);
  EXPECT_NE(IdentifyProcess(other.Pid()), hosting.TargetProcess());
}

// The client's port is its own: a second client waits for it instead of sharing it, so
// the helper's commands can only reach the one client.
TEST_F(DiscoveryTest, ASecondDemoClientWaitsForThePortInsteadOfSharingIt) {
  const std::wstring folder = FreshTempFolder(L"qc_port");
  const std::wstring firstReport = folder + L"\\first.txt", secondReport = folder + L"\\second.txt";
  auto first = std::make_unique<DemoClientProcess>(DemoClientPath(), std::vector<std::wstring>{L"--report", firstReport});
  ASSERT_TRUE(first->Started());
  const DemoReport one = WaitForDemoReport(firstReport, [](const DemoReport& r) { return r.fields.count("listening"); });
  ASSERT_EQ(one.fields.at("listening").rfind("failed", 0), std::string::npos) << one.fields.at("listening");
  DemoClientProcess second(DemoClientPath(), {L"--report", secondReport});
  ASSERT_TRUE(second.Started());
  // The client reports each attempt at the port before it makes it: once its second attempt
  // is reported its first has failed, where a client sharing the port would have been
  // listening since that first one.
  const DemoReport early = WaitForDemoReport(secondReport, [](const DemoReport& r) {
    return r.fields.count("listening") || r.Number("bind_attempt") >= 2;
  });
  ASSERT_TRUE(early.complete) << "the second client reported nothing";
  EXPECT_FALSE(early.fields.count("listening")) << "the second client listens at " << early.fields.at("listening")
                                                << ", as the first at " << one.fields.at("listening");
  EXPECT_GE(early.Number("bind_attempt"), 2);
  EXPECT_EQ(early.fields.count("binding") ? early.fields.at("binding") : "<missing>", one.fields.at("listening"));
  first.reset();  // killed: the port comes free
  const DemoReport two = WaitForDemoReport(secondReport, [](const DemoReport& r) { return r.fields.count("listening"); });
  EXPECT_EQ(two.fields.at("listening"), one.fields.at("listening"));
}

}  // namespace

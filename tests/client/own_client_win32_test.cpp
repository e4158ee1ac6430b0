// The client hosted is the one this program started: a process of the same name started
// earlier (a client left over, started by hand or by a second copy of the program) is never
// hosted, patched or ended, and the command channel reaches only the started client. The
// window search for a client that never shows a window ends at its limit.
#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "app/program_state.h"
#include "client/client_commands.h"
#include "client/client_host_win32.h"
#include "client/client_record.h"
#include "client/discovery_win32.h"
#include "client/port_owner_win32.h"
#include "engine/feature_application.h"
#include "engine/in_memory_view.h"
#include "tests/beside_this_test_win32.h"
#include "tests/client/client_fixture_win32.h"
#include "tests/gbk_literal.h"
#include "tests/socket_wait_win32.h"

namespace {

class OwnClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EndEveryDemoClient();
    InitGlobals();
    folder_ = FreshTempFolder(L"qc_own");
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", nullptr);
    EndEveryDemoClient();
  }
  // Starts the demo client the way the program does, its report going to `report`.
  StartedClient StartOwn(const std::wstring& report) {
    SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", report.c_str());
    StartedClient client = StartClient(FromWide(DemoClientPath()));
    SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", nullptr);
    return client;
  }
  std::wstring folder_;
};

// Applies the shop row through the main window's logic to the host's target.
struct ShopModifier {
  InMemoryModificationView view;
  ProcessMemory engine;
  MainModifier main;
  explicit ShopModifier(const ClientHost& host) : main(view, engine, [&host] { return host.TargetProcess(); }) {
    SetMainModifier(&main);
  }
  ~ShopModifier() { SetMainModifier(nullptr); }
  void Apply() {
    FeatureRow row;
    row.功能名称 = G("神秘商店买天殇");
    row.类型 = G("文本型");
    row.Search(1) = "wpxt";
    row.Replace(1) = "xlts";
    main.SetApplyBusy(true);
    main.ApplyFeature(1, {row});
  }
};

// A copy of the demo client in another folder, of the same file name, started first: the
// host finds the window of the client it started, patches only that one, repairs and
// kills only its own; the copy holds the client's port, so the channel stays unconnected
// and the status says why.
TEST_F(OwnClientTest, AProcessOfTheSameNameStartedFirstIsNeverHostedPatchedOrKilled) {
  const std::wstring decoyFolder = folder_ + L"\\elsewhere";
  CreateDirectoryW(decoyFolder.c_str(), nullptr);
  const std::wstring decoyExe = decoyFolder + L"\\" + ToWide(ClientExeName());
  ASSERT_TRUE(CopyFileW(DemoClientPath().c_str(), decoyExe.c_str(), FALSE));
  const std::wstring decoyReport = folder_ + L"\\decoy.txt", ownReport = folder_ + L"\\own.txt";
  DemoClientProcess decoy(decoyExe, {L"--report", decoyReport});
  ASSERT_TRUE(decoy.Started());
  const DemoReport decoyStarted = WaitForDemoReport(decoyReport, [](const DemoReport& r) { return r.Window() != nullptr; }, 30000);
  ASSERT_NE(decoyStarted.Window(), nullptr);
  ASSERT_EQ(FindProcessByName(ClientExeName(), false), decoy.Pid());  // the first of that name

  HostWindow host;
  ClientHost hosting(host.Handle(), FromWide(DemoClientPath()), EmbedPath::OwnedPopup);
  std::vector<Text> statuses;
  hosting.showStatus = [&](const Text& text) { statuses.push_back(text); };
  StartedClient own = StartOwn(ownReport);
  ASSERT_TRUE(own);
  const ProcessIdentity ownIdentity = own.Identity();
  ASSERT_NE(ownIdentity.id, decoy.Pid());
  hosting.HostAtCreation(std::move(own));

  const DemoReport ownStarted = WaitForDemoReport(ownReport, [](const DemoReport& r) { return r.Window() != nullptr; });
  EXPECT_EQ(hosting.TargetProcess(), ownIdentity);
  EXPECT_EQ(static_cast<uint32_t>(TheClientRecord().targetProcessId), ownIdentity.id);
  EXPECT_EQ(hosting.ClientWindow(), ownStarted.Window());
  EXPECT_NE(hosting.ClientWindow(), decoyStarted.Window());
  // The copy took the port first: commands would reach the wrong game. Wine's TCP table
  // names the owner of another process's listener as process 0 (nobody), so there the host
  // cannot tell and connects as it always did; Windows names the copy.
  const std::optional<uint32_t> portOwner =
      ListeningProcess(static_cast<uint32_t>(LocalHostAddress()), ClientPort());
  const bool ownerNamed = portOwner && *portOwner != 0;
  if (ownerNamed) {
    EXPECT_EQ(*portOwner, decoy.Pid());
    EXPECT_TRUE(hosting.PortHeldByAnother());
    EXPECT_FALSE(hosting.Channel().Connected());
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_NE(statuses[0].find(G("被另一个程序占用")), Text::npos) << GbkToUtf8(statuses[0]);
  }

  {
    ShopModifier modifier(hosting);
    modifier.Apply();
  }
  EXPECT_EQ(WaitForDemoReport(ownReport, [](const DemoReport& r) { return r.Value("mystery_shop_1") == "xlts"; })
                .Value("mystery_shop_1"),
            "xlts");
  hosting.OnMuteClick();
  // a report the copy began after the click, so that a command that reached it would show
  const DemoReport decoyNow = DemoReportBegunAfterNow(decoyReport);
  ASSERT_TRUE(decoyNow.complete) << "no report of the copy begun after the click";
  EXPECT_EQ(decoyNow.Value("mystery_shop_1"), "wpxt");
  if (ownerNamed) {
    EXPECT_EQ(decoyNow.fields.at("connections"), "0");
    EXPECT_TRUE(decoyNow.commands.empty());
  }

  // 崩溃修复 ends the own client and starts another; the copy runs on untouched.
  UniqueHandle firstOwn(OpenProcess(SYNCHRONIZE, FALSE, ownIdentity.id));
  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", ownReport.c_str());
  EXPECT_TRUE(hosting.RepairClient());
  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", nullptr);
  EXPECT_EQ(WaitForSingleObject(firstOwn.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(decoy.Handle(), 0), WAIT_TIMEOUT);
  EXPECT_NE(hosting.TargetProcess().id, decoy.Pid());
  EXPECT_NE(hosting.TargetProcess(), ownIdentity);
  ASSERT_NE(hosting.ClientWindow(), nullptr);
  DWORD owner = 0;
  GetWindowThreadProcessId(hosting.ClientWindow(), &owner);
  EXPECT_EQ(owner, hosting.TargetProcess().id);

  // The close query's kill ends the repaired client, not the copy.
  UniqueHandle repaired(OpenProcess(SYNCHRONIZE, FALSE, hosting.TargetProcess().id));
  EXPECT_TRUE(hosting.KillClient());
  EXPECT_EQ(WaitForSingleObject(repaired.get(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(decoy.Handle(), 300), WAIT_TIMEOUT);
  EXPECT_FALSE(hosting.KillClient());
  EXPECT_EQ(WaitForSingleObject(decoy.Handle(), 0), WAIT_TIMEOUT);
}

struct Winsock {
  Winsock() { WSAStartup(MAKEWORD(2, 2), &data); }
  ~Winsock() { WSACleanup(); }
  WSADATA data;
};

// Another program (this test) listens on the client's port: the host does not connect to
// it and says so; once the port is free, 崩溃修复's client gets it and the channel with it.
// (Wine's table names this process's own listener, though not another process's.)
TEST_F(OwnClientTest, TheChannelConnectsOnlyWhenThePortIsHeldByTheHostedClient) {
  Winsock winsock;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(ClientPort());
  address.sin_addr.s_addr = LocalHostAddress();
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << WSAGetLastError();
  ASSERT_EQ(listen(listener, 4), 0);
  // Wine's TCP table names a listener's process once that process holds the socket's own
  // descriptor, which a (failing, non-blocking) read fetches; Windows names it anyway.
  u_long nonBlocking = 1;
  ioctlsocket(listener, FIONBIO, &nonBlocking);
  char none = 0;
  recv(listener, &none, 1, 0);
  ASSERT_EQ(ListeningProcess(static_cast<uint32_t>(LocalHostAddress()), ClientPort()), GetCurrentProcessId());

  HostWindow host;
  ClientHost hosting(host.Handle(), FromWide(DemoClientPath()), EmbedPath::OwnedPopup);
  std::vector<Text> statuses;
  hosting.showStatus = [&](const Text& text) { statuses.push_back(text); };
  const std::wstring report = folder_ + L"\\own.txt";
  hosting.HostAtCreation(StartOwn(report));
  ASSERT_NE(hosting.ClientWindow(), nullptr);
  EXPECT_TRUE(hosting.PortHeldByAnother());
  EXPECT_FALSE(hosting.Channel().Connected());
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0], G("提示：客户端的端口727被另一个程序占用，静音、刷新等命令不会发送。请关闭占用端口的程序后点击【崩溃修复】。"));
  hosting.OnMuteClick();
  fd_set pending;
  FD_ZERO(&pending);
  FD_SET(listener, &pending);
  timeval shortWait{0, 200000};
  EXPECT_EQ(select(0, &pending, nullptr, nullptr, &shortWait), 0) << "the host connected to another program";
  closesocket(listener);

  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", report.c_str());
  EXPECT_TRUE(hosting.RepairClient());
  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", nullptr);
  EXPECT_FALSE(hosting.PortHeldByAnother());
  EXPECT_TRUE(hosting.Channel().Connected());
  EXPECT_EQ(statuses.size(), 1u);
  hosting.OnMuteClick();
  const DemoReport heard = WaitForDemoReport(report, [&](const DemoReport& r) {
    return r.Pid() == hosting.TargetProcess().id && r.commands.size() == 1;
  });
  EXPECT_EQ(heard.Pid(), hosting.TargetProcess().id);
  ASSERT_EQ(heard.commands.size(), 1u);
  EXPECT_EQ(heard.commands[0], "静音");
}

// A client that starts and never shows a window: the search ends at its limit, the user is
// told where the client belongs and of 崩溃修复, the hosting is no longer busy, and
// 崩溃修复 ends that client and starts the next one.
TEST_F(OwnClientTest, TheWindowSearchForAClientThatNeverShowsAWindowEndsAtItsLimit) {
  const Text windowless = FromWide(ProgramBesideThisTest("windowless_client"));
  HostWindow host;
  ClientHost hosting(host.Handle(), windowless);
  EXPECT_EQ(hosting.WindowSearchLimitMs(), 60000);
  constexpr int64_t kLimitMs = 1500;
  hosting.SetWindowSearchLimitMs(kLimitMs);
  StartedClient client = StartClient(windowless);
  ASSERT_TRUE(client);
  const ProcessIdentity first = client.Identity();
  UniqueHandle firstProcess(OpenProcess(SYNCHRONIZE, FALSE, first.id));
  MessageBoxWatcher watcher;
  bool busyInside = false;
  host.PostTask([&] { busyInside = hosting.Busy(); });
  const ULONGLONG start = GetTickCount64();
  hosting.HostAtCreation(std::move(client));
  const ULONGLONG waited = GetTickCount64() - start;
  EXPECT_TRUE(busyInside);
  EXPECT_GE(waited, static_cast<ULONGLONG>(kLimitMs));
  EXPECT_LT(waited, static_cast<ULONGLONG>(kLimitMs) + 10000);
  EXPECT_FALSE(hosting.Busy());
  EXPECT_EQ(hosting.ClientWindow(), nullptr);
  EXPECT_EQ(hosting.TargetProcess(), first);  // still this program's client: 崩溃修复 ends it
  ASSERT_EQ(watcher.Seen(), 1);
  const Text shown = FromWide(watcher.Text());
  EXPECT_NE(shown.find(G("1 秒内没有显示标题含")), Text::npos) << GbkToUtf8(shown);
  EXPECT_NE(shown.find(windowless), Text::npos) << GbkToUtf8(shown);
  EXPECT_NE(shown.find(G("崩溃修复")), Text::npos) << GbkToUtf8(shown);

  EXPECT_TRUE(hosting.RepairClient());
  EXPECT_EQ(WaitForSingleObject(firstProcess.get(), 0), WAIT_OBJECT_0);
  EXPECT_NE(hosting.TargetProcess(), first);
  EXPECT_NE(hosting.TargetProcess().id, 0u);
  EXPECT_EQ(watcher.Seen(), 2);
  EXPECT_FALSE(hosting.Busy());
  EXPECT_TRUE(hosting.KillClient());
}

// A client whose window comes after the search for it has ended: the host stays not
// embedded, and the window is brought in as soon as it shows, by 内嵌 or by the main
// window's timer.
TEST_F(OwnClientTest, AWindowThatComesAfterTheSearchIsEmbeddedWhenItShows) {
  struct Case {
    const char* what;
    std::function<void(ClientHost&)> ask;
  };
  const Case cases[] = {
      {"内嵌", [](ClientHost& hosting) { hosting.OnEmbedClick(); }},
      {"the main window's timer", [](ClientHost& hosting) { hosting.EmbedLateWindow(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EndEveryDemoClient();
    HostWindow host;
    ClientHost hosting(host.Handle(), FromWide(DemoClientPath()), EmbedPath::OwnedPopup);
    hosting.SetWindowSearchLimitMs(1500);
    // Later than the channel's wait for the client to listen and the search together.
    SetEnvironmentVariableW(L"QUELMAR_DEMO_WINDOW_AFTER_MS", L"12000");
    const std::wstring report = folder_ + L"\\late-" + std::to_wstring(&c - cases) + L".txt";
    StartedClient client = StartOwn(report);
    SetEnvironmentVariableW(L"QUELMAR_DEMO_WINDOW_AFTER_MS", nullptr);
    ASSERT_TRUE(client);
    MessageBoxWatcher watcher;  // the search's end is told
    hosting.HostAtCreation(std::move(client));
    EXPECT_EQ(hosting.ClientWindow(), nullptr);
    EXPECT_FALSE(hosting.Embedded());
    c.ask(hosting);  // before the window shows: nothing to bring in yet
    EXPECT_FALSE(hosting.Embedded());
    const DemoReport shown = WaitForDemoReport(report, [](const DemoReport& r) { return r.Window() != nullptr; });
    ASSERT_NE(shown.Window(), nullptr);
    // Asked as the timer asks, until it is in (or 30 s have gone).
    for (const ULONGLONG start = GetTickCount64(); !hosting.Embedded() && GetTickCount64() - start < 30000;) {
      c.ask(hosting);
      if (!hosting.Embedded()) PumpFor(100);
    }
    ASSERT_TRUE(hosting.Embedded());
    EXPECT_EQ(hosting.ClientWindow(), shown.Window());
    EXPECT_EQ(GetWindow(shown.Window(), GW_OWNER), host.Handle());
    EXPECT_TRUE(hosting.KillClient());
  }
}

// This test holds the client's port itself, as another program would. The client started
// then cannot be reached, the status says the port is taken, and no command ever goes to the
// holder. Windows names the holder in its TCP table; Wine names no listener's owner (not
// even the asking process's own), so there the host is given the answer Windows gives.
TEST_F(OwnClientTest, APortHeldByAnotherProgramIsSaidAndGetsNoCommand) {
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  const SOCKET holder = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(holder, INVALID_SOCKET);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(ClientPort()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << WSAGetLastError();
  ASSERT_EQ(listen(holder, 4), 0);
  const std::optional<uint32_t> owner = ListeningProcess(static_cast<uint32_t>(LocalHostAddress()), ClientPort());
  ASSERT_TRUE(owner.has_value()) << "the table lists no listener on the port";

  HostWindow host;
  ClientHost hosting(host.Handle(), FromWide(DemoClientPath()), EmbedPath::OwnedPopup);
  if (*owner == 0) {
    hosting.portOwner = [](uint32_t address, uint16_t port) -> std::optional<uint32_t> {
      if (port == ClientPort()) return GetCurrentProcessId();
      return ListeningProcess(address, port);
    };
  } else {
    EXPECT_EQ(*owner, GetCurrentProcessId());
  }
  std::vector<Text> statuses;
  hosting.showStatus = [&](const Text& text) { statuses.push_back(text); };
  StartedClient own = StartOwn(folder_ + L"\\held.txt");
  ASSERT_TRUE(own);
  hosting.HostAtCreation(std::move(own));
  EXPECT_TRUE(hosting.PortHeldByAnother());
  EXPECT_FALSE(hosting.Channel().Connected());
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_NE(statuses[0].find(G("被另一个程序占用")), Text::npos) << GbkToUtf8(statuses[0]);
  hosting.OnMuteClick();
  hosting.OnRefreshClick();
  EXPECT_FALSE(WaitUntilReadable(holder, 0)) << "a command went to the program holding the port";
  closesocket(holder);
  EXPECT_TRUE(hosting.KillClient());
  WSACleanup();
}

}  // namespace

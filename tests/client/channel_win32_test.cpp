// The command channel against a listener of the test's own on port 727, and the command-line
// tool's apply against the demo client.
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <thread>

#include "support/win32_text.h"
#include "client/channel_win32.h"
#include "client/client_commands.h"
#include "client/discovery_win32.h"
#include "tests/beside_this_test_win32.h"
#include "tests/client/client_fixture_win32.h"
#include "tests/gbk_literal.h"

namespace {

// Starts Winsock 2.2 for the scope of a test and cleans it up at the end, so the test can make raw
// sockets of its own.
struct Winsock {
  Winsock() { WSAStartup(MAKEWORD(2, 2), &data); }
  ~Winsock() { WSACleanup(); }
  WSADATA data;
};

// A listener on the client's port of this host, as the client has; INVALID_SOCKET on failure.
SOCKET ListenOnClientPort(int backlog) {
  // Binds the port and address the client listens at, so a ClientChannel that connects to the
  // client lands on this listener.
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(ClientPort());
  address.sin_addr.s_addr = LocalHostAddress();
  // When either bind or listen fails, the socket is closed before returning, so callers only need
  // to check for INVALID_SOCKET.
  if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(listener, backlog) != 0) {
    closesocket(listener);
    return INVALID_SOCKET;
  }
  return listener;
}

TEST(ClientChannel, SendsEveryByteOfALargeTextThroughPartialSends) {
  Winsock winsock;
  SOCKET listener = ListenOnClientPort(1);
  ASSERT_NE(listener, INVALID_SOCKET) << WSAGetLastError();

  // Far more than a socket buffer holds, so send takes it in parts while the reader,
  // which starts late, drains it.
  std::string text(8 << 20, '\0');
  // Byte i is (i*131 + i/7) & 0xFF; for example, i = 7 gives 918 & 0xFF = 150. A chunk that is
  // lost, doubled or out of order therefore changes the bytes in the final comparison.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  std::string received;
  std::thread reader([&] {
    SOCKET connection = accept(listener, nullptr, nullptr);
    // The 300 ms pause before the first recv lets the socket buffers fill, so SendClientCommand
    // must carry on after send accepts only part of the text.
    Sleep(300);
    char buffer[65536];
    int n;
    while ((n = recv(connection, buffer, sizeof buffer, 0)) > 0) received.append(buffer, static_cast<size_t>(n));
    closesocket(connection);
  });
  {
    ClientChannel channel;
    ASSERT_TRUE(channel.ConnectClientChannel());
    EXPECT_TRUE(channel.Connected());
    EXPECT_TRUE(channel.SendClientCommand(text));
  }  // the channel closes its socket: the reader sees the end
  // The join comes before the checks because received is written only on the reader thread.
  reader.join();
  closesocket(listener);
  EXPECT_EQ(received.size(), text.size());
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing two 8 MiB strings, which
  // EXPECT_EQ would do.
  EXPECT_TRUE(received == text);
}

// Nothing listens on the client's port here, so the connect fails, Connected stays false and the
// send is refused.
TEST(ClientChannel, WithoutAListenerItStaysUnconnectedAndDropsCommands) {
  ClientChannel channel;
  EXPECT_FALSE(channel.ConnectClientChannel());
  EXPECT_FALSE(channel.Connected());
  EXPECT_FALSE(channel.SendClientCommand(CommandText(ClientCommand::Mute)));
}

TEST(ClientChannel, ReconnectingReplacesThePreviousConnection) {
  Winsock winsock;
  // A backlog of 2 lets both of the channel's connections queue before they are accepted.
  SOCKET listener = ListenOnClientPort(2);
  ASSERT_NE(listener, INVALID_SOCKET) << WSAGetLastError();
  ClientChannel channel;
  ASSERT_TRUE(channel.ConnectClientChannel());
  SOCKET first = accept(listener, nullptr, nullptr);
  ASSERT_TRUE(channel.ConnectClientChannel());
  SOCKET second = accept(listener, nullptr, nullptr);
  char byte = 0;
  // A recv result of 0 is an orderly shutdown, which shows the channel closed its first socket
  // when it connected again.
  EXPECT_EQ(recv(first, &byte, 1, 0), 0);  // the first one was closed
  EXPECT_TRUE(channel.SendClientCommand(CommandText(ClientCommand::Refresh)));
  char bytes[4] = {};
  int got = 0;
  // TCP may deliver the four bytes in pieces, so reading loops until all four arrive or the
  // connection ends or fails.
  while (got < 4) {
    const int n = recv(second, bytes + got, 4 - got, 0);
    if (n <= 0) break;
    got += n;
  }
  // These are the bytes of CommandText(ClientCommand::Refresh), the same bytes the portable
  // command test expects.
  EXPECT_EQ(std::string(bytes, 4), "\xCB\xA2\xD0\xC2");
  closesocket(first);
  closesocket(second);
  closesocket(listener);
}

// Runs quelmar-cli.exe with arguments; its exit code.
int RunCli(const std::vector<std::wstring>& args) {
  // The executable and each argument are quoted so paths with spaces stay whole. CreateProcessW
  // needs a writable command line, which is why commandLine.data() is passed. The result is -1
  // when the start fails, -2 after the timeout, and otherwise the exit code.
  const std::wstring exe = ProgramBesideThisTest("quelmar-cli");
  std::wstring commandLine = L"\"" + exe + L"\"";
  for (const std::wstring& a : args) commandLine += L" \"" + a + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return -1;
  }
  // UniqueHandle closes both the process and thread handles on every return below.
  UniqueHandle process(info.hProcess), thread(info.hThread);
  // After 120000 ms (two minutes) the process is terminated, so no command-line process outlives
  // the test.
  if (WaitForSingleObject(process.get(), 120000) != WAIT_OBJECT_0) {
    TerminateProcess(process.get(), 1);
    return -2;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  return static_cast<int>(code);
}

// feature, category and entry follow --feature on the command line in this order; changed pairs
// each report key with the value expected after apply.
struct CliCase {
  const char* feature;   // UTF-8, with its category and entry
  const char* category;
  const char* entry;
  std::vector<std::pair<std::string, std::string>> changed;  // report key, value after
};

TEST(CliApply, ACatalogueRowChangesWhatTheDemoClientReports) {
  // Ending every demo client first makes the pid and port belong only to the client this test
  // starts.
  EndEveryDemoClient();
  const std::wstring report = FreshTempFolder(L"qc_cli") + L"\\report.txt";
  DemoClientProcess client(DemoClientPath(), {L"--report", report});
  ASSERT_TRUE(client.Started());
  const DemoReport before = WaitForDemoReport(report, [](const DemoReport& r) { return r.Pid() != 0; });
  // The baseline wpxt lets the first case's xlts show a real change.
  ASSERT_EQ(before.Value("mystery_shop_1"), "wpxt");
  const CliCase cases[] = {
      {"神秘商店买天殇", "神秘商店修改", "第1、2、3格",
       {{"mystery_shop_1", "xlts"}, {"mystery_shop_2", "xlts"}, {"mystery_shop_3", "xlts"}}},
      {"悟空互穿所有", "人物修改", "人物装备互穿",
       {{"character_1", "悟空"}, {"character_2", "悟空"}, {"character_3", "悟空"}, {"character_4", "悟空"}}},
      {"修改攻击（图内修改）", "基础修改", "全部基础修改", {{"attack", "-999999 10"}}},
      {"100％强化到+5", "丹炉修改", "强化修改", {{"enhance_rate", "1"}}},
      {"火猿改成小飞", "宠物修改", "火猿修改", {{"pet_code", "   ufo1|"}}},
  };
  for (const CliCase& c : cases) {
    SCOPED_TRACE(c.feature);
    const std::wstring pid = std::to_wstring(client.Pid());
    // Converts UTF-8 to UTF-16 code units and copies them into a wstring, which relies on wchar_t
    // being 16 bits wide, as it is on Windows.
    auto wide = [](const char* utf8) {
      const std::u16string u = Utf8ToUtf16(utf8);
      return std::wstring(u.begin(), u.end());
    };
    EXPECT_EQ(RunCli({L"apply", L"--pid", pid, L"--feature", wide(c.feature), wide(c.category), wide(c.entry)}), 0);
    // Polls until every key in changed holds its value, or until the default timeout passes; the
    // checks below then name any key that did not change.
    const DemoReport after = WaitForDemoReport(report, [&](const DemoReport& r) {
      for (const auto& [key, value] : c.changed) {
        if (r.Value(key) != value) return false;
      }
      return true;
    });
    for (const auto& [key, value] : c.changed) EXPECT_EQ(after.Value(key), value) << key;
  }
  // what no row touched is as it was
  const DemoReport last = ReadDemoReport(report);
  EXPECT_EQ(last.Value("pearl_shop_1"), "wplwl");
  EXPECT_EQ(last.Value("minion_drop_rate"), before.Value("minion_drop_rate"));
}

}  // namespace

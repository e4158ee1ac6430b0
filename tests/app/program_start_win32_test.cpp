// The real Quelmar.exe as a user starts it: its own start wiring, its compiled-in update
// address (the demo update server on that port), an empty data folder, "进  入  游  戏",
// the main window with the client in it, and the close query answered Yes.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/win32_text.h"
#include "client/client_place.h"
#include "client/discovery_win32.h"
#include "support/win32_handles.h"
#include "tests/app/app_fixture_win32.h"
#include "tests/beside_this_test_win32.h"
#include "tests/gbk_literal.h"
#include "tests/update/demo_server_win32.h"
#include "update/update_settings.h"

namespace {

// A visible top-level window of `pid` with exactly this title (any title when empty) and,
// when given, this window class.
HWND TopWindowOf(DWORD pid, const std::wstring& title, const wchar_t* windowClass = nullptr) {
  HWND found = nullptr;
  while ((found = FindWindowExW(nullptr, found, windowClass, title.empty() ? nullptr : title.c_str())) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(found, &owner);
    if (owner == pid && IsWindowVisible(found)) return found;
  }
  return nullptr;
}

struct TextSearch {
  std::wstring text;
  HWND found = nullptr;
};

// EnumChildWindows's callback (stdcall on 32-bit, which a lambda cannot be).
BOOL CALLBACK KeepChildWithText(HWND child, LPARAM data) {
  auto* s = reinterpret_cast<TextSearch*>(data);
  wchar_t buffer[256] = {};
  GetWindowTextW(child, buffer, 256);
  if (s->text == buffer) {
    s->found = child;
    return FALSE;
  }
  return TRUE;
}

// A child window, at any depth, with exactly this text.
HWND ChildWithText(HWND parent, const std::wstring& text) {
  TextSearch search{text};
  EnumChildWindows(parent, KeepChildWithText, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Moves the data folder aside for the test and puts it back afterwards.
class EmptyDataFolder {
 public:
  EmptyDataFolder() : folder_(ToWide(DataFolder())), aside_(folder_ + L".before-test") {
    if (GetFileAttributesW(folder_.c_str()) != INVALID_FILE_ATTRIBUTES) {
      moved_ = MoveFileW(folder_.c_str(), aside_.c_str()) != FALSE;
    }
  }
  ~EmptyDataFolder() {
    RemoveFolder(folder_);
    if (moved_) MoveFileW(aside_.c_str(), folder_.c_str());
  }
  bool Empty() const { return GetFileAttributesW(folder_.c_str()) == INVALID_FILE_ATTRIBUTES; }
  const std::wstring& Path() const { return folder_; }

 private:
  static void RemoveFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveFolder(folder + L"\\" + name);
        } else {
          DeleteFileW((folder + L"\\" + name).c_str());
        }
      } while (FindNextFileW(find, &entry));
      FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
  }
  std::wstring folder_, aside_;
  bool moved_ = false;
};

// The port of the compiled-in update address ("http://127.0.0.1:8727").
int CompiledUpdatePort() {
  const Text base = UpdateBaseUrl();
  const size_t colon = base.rfind(':');
  return colon == Text::npos ? 0 : std::atoi(base.c_str() + colon + 1);
}

class ProgramStartWiring : public ::testing::Test {
 protected:
  void SetUp() override { EndEveryClient(); }
  void TearDown() override {
    if (program_) {
      TerminateProcess(program_.get(), 1);
      WaitForSingleObject(program_.get(), 5000);
    }
    EndEveryClient();
    data_.reset();
  }
  // Starts Quelmar.exe beside this test with no arguments, as a user would.
  bool StartProgram() {
    const std::wstring exe = ProgramBesideThisTest("Quelmar");
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
      return false;
    }
    program_.reset(info.hProcess);
    UniqueHandle thread(info.hThread);
    pid_ = info.dwProcessId;
    return true;
  }
  bool Running() const { return program_ && WaitForSingleObject(program_.get(), 0) == WAIT_TIMEOUT; }

  UniqueHandle program_;
  DWORD pid_ = 0;
  std::optional<EmptyDataFolder> data_;
};

TEST_F(ProgramStartWiring, FetchesTheClientEntersTheGameAndEndsWithStatusZeroOnYes) {
  REQUIRE_CLIENT_PORT();
  const int port = CompiledUpdatePort();
  ASSERT_GT(port, 0) << UpdateBaseUrl();
  ASSERT_EQ(UpdateBaseUrl(), "http://127.0.0.1:" + std::to_string(port)) << "the build's update address";
  DemoUpdateServer server;
  START_DEMO_SERVER(server, BuiltDemoSite(), 0, port);
  const EmptyDataFolder& data = data_.emplace();
  ASSERT_TRUE(data.Empty()) << FromWide(data.Path());

  ASSERT_TRUE(StartProgram());
  HWND start = nullptr;
  HWND enter = nullptr;
  const std::wstring enterCaption = ToWide(G("进  入  游  戏"));
  ASSERT_TRUE(PumpUntil([&] {
    HWND seen = TopWindowOf(pid_, ToWide(G("Quelmar首页")));
    // The check starts when the window is first activated, as a click on it would.
    if (seen && seen != start) SetForegroundWindow(seen);
    start = seen;
    enter = start ? ChildWithText(start, enterCaption) : nullptr;
    return enter && IsWindowEnabled(enter);
  }, 120000)) << "the start window was not armed";
  // The client came from the demo server into the empty data folder.
  const std::wstring client = data.Path() + L"\\" + ToWide(G("Varneth3内嵌.exe"));
  EXPECT_NE(GetFileAttributesW(client.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(server.LogText().find("GET /app/dv3nq.zip 200"), std::string::npos) << server.LogText();

  PostMessageW(enter, BM_CLICK, 0, 0);
  HWND main = nullptr;
  const std::wstring mainTitle = ToWide(G("Varneth3Quelmar ─ 1.1.3.0 版"));
  ASSERT_TRUE(PumpUntil([&] { return (main = TopWindowOf(pid_, mainTitle)) != nullptr; }, 60000))
      << "no main window";
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(start); }, 10000)) << "the start window stayed";
  uint32_t clientPid = 0;
  ASSERT_TRUE(PumpUntil([&] { return (clientPid = FindProcessByName(ClientExeName(), false)) != 0; }, 30000))
      << "no client running";
  UniqueHandle clientProcess(OpenProcess(SYNCHRONIZE, FALSE, clientPid));
  ASSERT_TRUE(clientProcess);
  Pump(1000);  // the main window's creation sequence embeds the client

  // The close query, answered Yes.
  PostMessageW(main, WM_CLOSE, 0, 0);
  HWND box = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (box = TopWindowOf(pid_, ToWide(G("信息：")), L"#32770")) != nullptr; }, 20000))
      << "no close query";
  Pump(200);
  HWND yes = GetDlgItem(box, IDYES);
  HWND no = GetDlgItem(box, IDNO);
  ASSERT_TRUE(yes && (GetWindowLongW(yes, GWL_STYLE) & WS_VISIBLE));
  ASSERT_TRUE(no && (GetWindowLongW(no, GWL_STYLE) & WS_VISIBLE));
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), reinterpret_cast<LPARAM>(yes));

  ASSERT_EQ(WaitForSingleObject(program_.get(), 30000), WAIT_OBJECT_0) << "the program did not end";
  DWORD status = 1;
  GetExitCodeProcess(program_.get(), &status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(WaitForSingleObject(clientProcess.get(), 10000), WAIT_OBJECT_0) << "the client was left running";
  program_.reset();
}

}  // namespace

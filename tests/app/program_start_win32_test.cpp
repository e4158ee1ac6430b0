// The program as a user starts it (its test build, Quelmar-test.exe: the product's own start
// wiring, with the client's port movable and the start counted as online): its own start wiring, its compiled-in update
// address (the demo update server on that port), an empty data folder, "进  入  游  戏",
// the main window with the client in it and the catalogue listed, a feature applied from the
// list, what it keeps in the data folder, its one visit count, and the close query answered Yes.
#include <windows.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/win32_text.h"
#include "catalogue/categories.h"
#include "catalogue/generate_all.h"
#include "catalogue/selection.h"
#include "client/client_place.h"
#include "client/discovery_win32.h"
#include "support/win32_handles.h"
#include "tests/app/app_fixture_win32.h"
#include "tests/app/documents_redirect_win32.h"
#include "feature_list/favourites_format.h"
#include "tests/beside_this_test_win32.h"
#include "tests/gbk_literal.h"
#include "tests/update/demo_server_win32.h"
#include "tests/window_thread_win32.h"
#include "feature_list/feature_list_model.h"
#include "update/bulletin.h"
#include "update/kept_release_win32.h"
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
  EmptyDataFolder() : folder_(ToWide(DataFolderPath())), aside_(folder_ + L".before-test") {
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

// The window of the client process `pid` with the demo client's title: a top-level window
// (a popup the main window owns) or a child of `main`.
HWND ClientWindowIn(HWND main, DWORD pid) {
  const std::u16string title16 = Utf8ToUtf16("Varneth3 Dorvik内嵌 演示客户端");
  const std::wstring title(title16.begin(), title16.end());
  HWND found = TopWindowOf(pid, title);
  if (found && GetWindow(found, GW_OWNER) == main) return found;
  found = ChildWithText(main, title);
  DWORD owner = 0;
  if (found) GetWindowThreadProcessId(found, &owner);
  return owner == pid ? found : nullptr;
}

// True when `inner` lies within the frame of `outer`.
bool Within(HWND inner, HWND outer) {
  RECT in, out;
  GetWindowRect(inner, &in);
  GetWindowRect(outer, &out);
  return in.left >= out.left && in.top >= out.top && in.right <= out.right && in.bottom <= out.bottom &&
         in.right > in.left && in.bottom > in.top;
}

struct ListSearch {
  HWND found = nullptr;
};

BOOL CALLBACK KeepShownListWithItems(HWND child, LPARAM data) {
  wchar_t cls[64] = {};
  GetClassNameW(child, cls, 64);
  if (std::wstring(cls) == WC_LISTVIEWW && IsWindowVisible(child) && ListView_GetItemCount(child) > 0) {
    reinterpret_cast<ListSearch*>(data)->found = child;
    return FALSE;
  }
  return TRUE;
}

// The list view of the main window's shown page that holds rows: the feature list (the
// restore list beside it is empty, the favourites list lies on a hidden page).
HWND ShownListWithItems(HWND main) {
  ListSearch search;
  EnumChildWindows(main, KeepShownListWithItems, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A block of memory in another process, for a list view message whose argument the list
// reads and writes where it lives.
class RemoteBlock {
 public:
  RemoteBlock(DWORD pid, size_t size)
      : process_(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid)) {
    if (process_) at_ = static_cast<char*>(VirtualAllocEx(process_.get(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  }
  ~RemoteBlock() {
    if (at_) VirtualFreeEx(process_.get(), at_, 0, MEM_RELEASE);
  }
  RemoteBlock(const RemoteBlock&) = delete;
  RemoteBlock& operator=(const RemoteBlock&) = delete;
  bool Opened() const { return static_cast<bool>(process_); }
  char* At() const { return at_; }  // null when the block could not be made
  LPARAM Argument() const { return reinterpret_cast<LPARAM>(at_); }
  bool Put(const void* data, size_t size) const {
    SIZE_T moved = 0;
    return WriteProcessMemory(process_.get(), at_, data, size, &moved) && moved == size;
  }
  bool Get(size_t offset, void* data, size_t size) const {
    SIZE_T moved = 0;
    return ReadProcessMemory(process_.get(), at_ + offset, data, size, &moved) && moved == size;
  }

 private:
  UniqueHandle process_;
  char* at_ = nullptr;
};

// The text of an item of a list view in another process: the item and its text buffer
// live in that process's memory, where the list view reads and writes them.
Text RemoteItemText(DWORD pid, HWND list, int index) {
  constexpr int kChars = 512;
  const RemoteBlock remote(pid, sizeof(LVITEMW) + kChars * sizeof(wchar_t));
  if (!remote.Opened()) return "<no access>";
  if (!remote.At()) return "<no memory>";
  LVITEMW item{};
  item.iSubItem = 0;
  item.pszText = reinterpret_cast<wchar_t*>(remote.At() + sizeof(LVITEMW));
  item.cchTextMax = kChars;
  std::wstring text(kChars, L'\0');
  if (remote.Put(&item, sizeof item)) {
    const LRESULT length = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), remote.Argument());
    remote.Get(sizeof(LVITEMW), text.data(), kChars * sizeof(wchar_t));
    text.resize(static_cast<size_t>(length < 0 ? 0 : std::min<LRESULT>(length, kChars)));
  }
  return FromWide(text);
}

// Double-clicks an item of a list view in another process, where a user's mouse would: at
// its left, halfway down. The item's rectangle is asked for in that process's memory.
bool RemoteDoubleClickItem(DWORD pid, HWND list, int index) {
  const RemoteBlock remote(pid, sizeof(RECT));
  if (!remote.At()) return false;
  SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
  RECT rect{LVIR_BOUNDS, 0, 0, 0};
  const bool got = remote.Put(&rect, sizeof rect) &&
                   SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), remote.Argument()) &&
                   remote.Get(0, &rect, sizeof rect);
  if (!got || rect.bottom <= rect.top) return false;
  DoubleClickAt(list, MAKELPARAM(rect.left + 5, (rect.top + rect.bottom) / 2));
  return true;
}

// The rows that selecting a category produces, generated here.
std::vector<FeatureRow> CatalogueRowsOf(Category category) {
  const SelectionResponse response = OnCategoryChanged(kCategoryCount, CategoryName(category));
  return response.start ? GenerateRows(*response.start) : std::vector<FeatureRow>();
}

// The release number of the built demo site's bulletin (发布序号【N】); 0 when it has none.
uint64_t DemoSiteRelease() {
  const std::string bulletin = ReadWholeFile(BuiltDemoSite() + L"\\bbgg.txt");
  const std::string mark = "发布序号【", close = "】";
  const size_t at = bulletin.find(mark);
  if (at == std::string::npos) return 0;
  const size_t end = bulletin.find(close, at);
  uint64_t number = 0;
  if (end == std::string::npos || !ParseDecimal(bulletin.substr(at + mark.size(), end - at - mark.size()), number)) return 0;
  return number;
}

// "/count/count.asp?…" of "http://host:port/count/count.asp?…".
std::string PathAndQuery(const Text& url) {
  const size_t scheme = url.find("://");
  const size_t path = url.find('/', scheme == Text::npos ? 0 : scheme + 3);
  return path == Text::npos ? "/" : url.substr(path);
}

int CountLinesStartingWith(const std::string& text, const std::string& start) {
  int count = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (text.compare(at, start.size(), start) == 0) ++count;
    at = end + 1;
  }
  return count;
}

// The port of the compiled-in update address ("http://127.0.0.1:8727").
int CompiledUpdatePort() {
  const Text base = UpdateBaseUrl();
  const size_t colon = base.rfind(':');
  return colon == Text::npos ? 0 : std::atoi(base.c_str() + colon + 1);
}

struct EditTexts {
  std::wstring joined;
};

BOOL CALLBACK JoinEditText(HWND child, LPARAM data) {
  wchar_t cls[32] = {};
  GetClassNameW(child, cls, 32);
  if (_wcsicmp(cls, L"Edit") == 0) {
    std::wstring text(static_cast<size_t>(SendMessageW(child, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    text.resize(static_cast<size_t>(SendMessageW(child, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    reinterpret_cast<EditTexts*>(data)->joined += text + L"\n";
  }
  return TRUE;
}

// The texts of every edit box of `window`, in another process too (WM_GETTEXT crosses it).
std::wstring EditTextsOf(HWND window) {
  EditTexts texts;
  EnumChildWindows(window, JoinEditText, reinterpret_cast<LPARAM>(&texts));
  return texts.joined;
}

// Where the program runs and keeps its data: the usual folders, or a Documents folder and a
// program folder whose names GBK cannot hold.
struct Folders {
  const char* name;
  bool outsideGbk;
};

void PrintTo(const Folders& folders, std::ostream* os) { *os << folders.name; }

class ProgramStartWiring : public ::testing::TestWithParam<Folders> {
 protected:
  void SetUp() override {
    EndEveryClient();
    // The test build beside this test: it follows a moved client port, and it counts the
    // start as online, since the system's check calls the tests' loopback-only network offline.
    programPath_ = ProgramBesideThisTest("Quelmar-test");
    if (!GetParam().outsideGbk) return;
    documents_.emplace(L"qdocs");
    ASSERT_TRUE(documents_->Moved());
    const std::wstring folder = documents_->Folder() + L"\\Quelmar-\uD55C\U0001F600";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(programPath_.c_str(), (folder + L"\\Quelmar-test.exe").c_str(), TRUE));
    programPath_ = folder + L"\\Quelmar-test.exe";
  }
  void TearDown() override {
    if (program_) {
      TerminateProcess(program_.get(), 1);
      WaitForSingleObject(program_.get(), 5000);
    }
    EndEveryClient();
    data_.reset();
    documents_.reset();
    SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", nullptr);
    SetEnvironmentVariableW(L"QUELMAR_ASSUME_ONLINE", nullptr);
    SetEnvironmentVariableW(L"QUELMAR_DEMO_WINDOW_AFTER_MS", nullptr);
  }
  const std::wstring& ProgramPath() const { return programPath_; }
  // Starts the program with no arguments, as a user would.
  bool StartProgram() {
    SetEnvironmentVariableW(L"QUELMAR_ASSUME_ONLINE", L"1");
    // The client the program starts writes what it holds here.
    report_ = NewTempFolder(L"qstart") + L"\\client-report.txt";
    SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", report_.c_str());
    const std::wstring exe = ProgramPath();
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
  // Until the start window's "进  入  游  戏" can be clicked: the window and its button.
  bool WaitUntilArmed(HWND* start, HWND* enter) {
    const std::wstring enterCaption = ToWide(G("进  入  游  戏"));
    return PumpUntil([&] {
      HWND seen = TopWindowOf(pid_, ToWide(G("Quelmar首页")));
      // The check starts when the window is first activated, as a click on it would.
      if (seen && seen != *start) SetForegroundWindow(seen);
      *start = seen;
      *enter = *start ? ChildWithText(*start, enterCaption) : nullptr;
      return *enter && IsWindowEnabled(*enter);
    }, 120000);
  }

  std::optional<DocumentsRedirect> documents_;
  std::wstring programPath_;
  UniqueHandle program_;
  DWORD pid_ = 0;
  std::wstring report_;
  std::optional<EmptyDataFolder> data_;
};

TEST_P(ProgramStartWiring, FetchesTheClientEntersTheGameAndEndsWithStatusZeroOnYes) {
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
  ASSERT_TRUE(WaitUntilArmed(&start, &enter)) << "the start window was not armed";
  // The client came from the demo server into the empty data folder.
  const std::wstring client = data.Path() + L"\\" + ToWide(G("Varneth3内嵌.exe"));
  EXPECT_NE(GetFileAttributesW(client.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(server.LogText().find("GET /app/dv3nq.zip 200"), std::string::npos) << server.LogText();
  // The run-directory marker holds the program's path in GBK: a path GBK cannot hold is not
  // written as a wrong one, and the display box says why.
  const std::wstring markerNote = ToWide(G("程序所在的路径含有GBK编码无法表示的字符，未写入运行目录标记文件"));
  const bool noted = PumpUntil([&] { return EditTextsOf(start).find(markerNote) != std::wstring::npos; },
                               GetParam().outsideGbk ? 20000 : 0);
  EXPECT_EQ(noted, GetParam().outsideGbk) << FromWide(EditTextsOf(start));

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

  // What the user sees: the client's window inside the main window (its child, or the
  // popup it owns), shown and within its frame; and the catalogue's first page with its
  // count row in the feature list.
  HWND clientWindow = nullptr;
  EXPECT_TRUE(PumpUntil([&] {
    clientWindow = ClientWindowIn(main, clientPid);
    return clientWindow && IsWindowVisible(clientWindow) && Within(clientWindow, main);
  }, 30000)) << "the client's window is not inside the main window";
  HWND list = nullptr;
  EXPECT_TRUE(PumpUntil([&] {
    list = ShownListWithItems(main);
    return list && ListView_GetItemCount(list) == 51;
  }, 60000)) << "the feature list shows no page of the catalogue";
  ASSERT_NE(list, nullptr);
  const std::vector<FeatureRow> rows = CatalogueRowsOf(Category::All);
  ASSERT_GT(rows.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(RemoteItemText(pid_, list, i), rows[i].功能名称) << "row " << i;
  EXPECT_EQ(RemoteItemText(pid_, list, 50), CountRowText(50, static_cast<int>(rows.size())));

  // A feature applied from the list: the attack pair in the client's memory becomes the
  // row's replacement, as the client itself reports it.
  const auto attack = std::find_if(rows.begin(), rows.begin() + 50,
                                   [](const FeatureRow& row) { return row.功能名称 == G("修改攻击（图内修改）"); });
  ASSERT_NE(attack, rows.begin() + 50) << "修改攻击（图内修改） is not on the first page";
  const int attackRow = static_cast<int>(attack - rows.begin());
  ASSERT_EQ(attack->类型, G("字节数组"));
  const std::string applied = DoublesShownAs(attack->替换1);
  ASSERT_EQ(applied, "-999999 10");
  ASSERT_TRUE(PumpUntil([&] { return DemoValues(report_)["attack"] == "1 10"; }, 30000))
      << "the client did not report its attack pair";
  ASSERT_TRUE(RemoteDoubleClickItem(pid_, list, attackRow));
  EXPECT_TRUE(PumpUntil([&] { return DemoValues(report_)["attack"] == applied; }, 60000))
      << "the client's attack pair is " << DemoValues(report_)["attack"];
  // What it left in the data folder: the marker holding the program's full path, and the
  // release number of the bulletin it accepted.
  const std::wstring marker = data.Path() + L"\\" + ToWide(G("辅助运行目录.txt"));
  if (GetParam().outsideGbk) {
    EXPECT_EQ(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES);
  } else {
    EXPECT_EQ(ReadWholeFile(marker), FromWide(ProgramPath()));
  }
  EXPECT_NE(GetFileAttributesW((data.Path() + L"\\" + ToWide(FavouritesFileName())).c_str()), INVALID_FILE_ATTRIBUTES);
  const uint64_t release = DemoSiteRelease();
  ASSERT_GT(release, 0u);
  const KeptRelease kept = ReadKeptRelease(PathFromWide(data.Path()) + "\\" + KeptReleaseFileName());
  EXPECT_EQ(kept.state, KeptRelease::State::kNumber);
  EXPECT_EQ(kept.number, release);

  // The close query, answered Yes.
  PostMessageW(main, WM_CLOSE, 0, 0);
  HWND box = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (box = TopWindowOf(pid_, ToWide(G("信息：")), L"#32770")) != nullptr; }, 20000))
      << "no close query";
  // Read once the program's thread has finished making the box: until then Wine shows
  // every button, even those the box was not asked for.
  ASSERT_TRUE(WindowThreadCaughtUp(box, 10000 * WaitScale())) << "the close query does not answer";
  HWND yes = GetDlgItem(box, IDYES);
  HWND no = GetDlgItem(box, IDNO);
  ASSERT_TRUE(yes && (GetWindowLongW(yes, GWL_STYLE) & WS_VISIBLE));
  ASSERT_TRUE(no && (GetWindowLongW(no, GWL_STYLE) & WS_VISIBLE));
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), reinterpret_cast<LPARAM>(yes));

  ASSERT_EQ(WaitForSingleObject(program_.get(), 30000 * WaitScale()), WAIT_OBJECT_0) << "the program did not end";
  DWORD status = 1;
  GetExitCodeProcess(program_.get(), &status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(WaitForSingleObject(clientProcess.get(), 10000 * WaitScale()), WAIT_OBJECT_0) << "the client was left running";
  program_.reset();
  // The start counted exactly once, at the product's counter path and query; the program
  // has ended, so no other request can come.
  const int counted = 1;
  const std::string counter = "GET " + PathAndQuery(VisitCounterUrl()) + " ";
  EXPECT_EQ(CountLinesStartingWith(server.LogText(), counter), counted) << server.LogText();
  EXPECT_EQ(CountLinesStartingWith(server.LogText(), "GET /count/"), counted) << server.LogText();
}

// The start window closed while the main window waits for the client's window (a client
// still loading: its window comes long after): the client the program started ends with the
// program, as with the main window's close, and is not left running hidden, holding its port.
class StartWindowClosedWhileEntering : public ProgramStartWiring {};

TEST_P(StartWindowClosedWhileEntering, EndsTheClientItStartedWithTheProgram) {
  DemoUpdateServer server;
  START_DEMO_SERVER(server, BuiltDemoSite(), 0, CompiledUpdatePort());
  data_.emplace();
  SetEnvironmentVariableW(L"QUELMAR_DEMO_WINDOW_AFTER_MS", L"3600000");
  ASSERT_TRUE(StartProgram());
  HWND start = nullptr;
  HWND enter = nullptr;
  ASSERT_TRUE(WaitUntilArmed(&start, &enter)) << "the start window was not armed";
  PostMessageW(enter, BM_CLICK, 0, 0);
  uint32_t clientPid = 0;
  ASSERT_TRUE(PumpUntil([&] { return (clientPid = FindProcessByName(ClientExeName(), false)) != 0; }, 30000))
      << "no client running";
  UniqueHandle clientProcess(OpenProcess(SYNCHRONIZE, FALSE, clientPid));
  ASSERT_TRUE(clientProcess);
  // The main window waits for the client's window; the start window is still there.
  ASSERT_TRUE(IsWindow(start));
  PostMessageW(start, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(program_.get(), 30000 * WaitScale()), WAIT_OBJECT_0) << "the program did not end";
  DWORD status = 1;
  GetExitCodeProcess(program_.get(), &status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(WaitForSingleObject(clientProcess.get(), 10000 * WaitScale()), WAIT_OBJECT_0)
      << "the client it started was left running";
  program_.reset();
}

// The start window closed while a transfer waits for a server that misbehaves: the bulletin's
// headers or the client package's coming a byte at a time, or the package stalled halfway.
// The program ends within 2 s each time, whatever the server does.
class StartWindowClosedDuringATransfer : public ProgramStartWiring {};

BOOL CALLBACK KeepFirstButtonText(HWND child, LPARAM data) {
  wchar_t cls[32] = {};
  GetClassNameW(child, cls, 32);
  if (_wcsicmp(cls, L"Button") != 0) return TRUE;
  wchar_t text[128] = {};
  GetWindowTextW(child, text, 128);
  *reinterpret_cast<std::wstring*>(data) = text;
  return FALSE;
}

// The start window's button text, in another process too.
std::wstring ButtonTextOf(HWND window) {
  std::wstring text;
  EnumChildWindows(window, KeepFirstButtonText, reinterpret_cast<LPARAM>(&text));
  return text;
}

TEST_P(StartWindowClosedDuringATransfer, EndsTheProgramWithinTwoSeconds) {
  const std::wstring checking = ToWide(G("检测更新......"));
  const std::wstring fetching = ToWide(G("初始化："));
  struct Case {
    const char* fault;                 // update_server.py's mode, at the site's own paths
    const char* begun;                 // the server's log line once the transfer is under way
    bool package;                      // the client package's transfer, not the bulletin's
    bool dataFirst;                    // the package's first bytes are shown before the close
  } cases[] = {
      {"slow-headers-bulletin", "GET /bbgg.txt headers-begun", false, false},
      {"slow-headers-packages", "GET /app/dv3nq.zip headers-begun", true, false},
      {"stall-packages", nullptr, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    DemoUpdateServer server;
    START_DEMO_SERVER(server, BuiltDemoSite(), 0, CompiledUpdatePort(), c.fault);
    data_.emplace();
    ASSERT_TRUE(StartProgram());
    HWND start = nullptr;
    std::wstring caption;
    ASSERT_TRUE(PumpUntil([&] {
      HWND seen = TopWindowOf(pid_, ToWide(G("Quelmar首页")));
      // The check starts when the window is first activated, as a click on it would.
      if (seen && seen != start) SetForegroundWindow(seen);
      start = seen;
      if (!start) return false;
      if (c.begun != nullptr && server.LogText().find(c.begun) == std::string::npos) return false;
      // The button shows the bulletin's check, or the package's progress (past 0 % once the
      // first bytes came).
      caption = ButtonTextOf(start);
      if (!c.package) return caption == checking;
      return caption.rfind(fetching, 0) == 0 && (!c.dataFirst || caption != fetching + L"0\uFF05");
    }, 60000)) << "the transfer did not begin: " << FromWide(caption) << "\n" << server.LogText();
    const ULONGLONG closing = GetTickCount64();
    PostMessageW(start, WM_CLOSE, 0, 0);
    const DWORD ended = WaitForSingleObject(program_.get(), 30000 * WaitScale());
    const ULONGLONG took = GetTickCount64() - closing;
    EXPECT_EQ(ended, WAIT_OBJECT_0) << "the program did not end";
    EXPECT_LT(took, 2000u * WaitScale()) << "the close waited for the server";
    std::printf("[ note ] %s: the program %s %llu ms after the close\n", c.fault,
                ended == WAIT_OBJECT_0 ? "ended" : "was still running", took);
    if (ended != WAIT_OBJECT_0) TerminateProcess(program_.get(), 1);
    WaitForSingleObject(program_.get(), 5000);
    program_.reset();
    data_.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, StartWindowClosedDuringATransfer, ::testing::Values(Folders{"Usual", false}),
                         [](const ::testing::TestParamInfo<Folders>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Folders, StartWindowClosedWhileEntering, ::testing::Values(Folders{"Usual", false}),
                         [](const ::testing::TestParamInfo<Folders>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Folders, ProgramStartWiring,
                         ::testing::Values(Folders{"Usual", false}, Folders{"OutsideGbk", true}),
                         [](const ::testing::TestParamInfo<Folders>& info) { return std::string(info.param.name); });

}  // namespace

// A game client of the project's own: the fixture the hosting tests run against and a demo
// of what the helper does. It honours the client contract: it listens on port 727 of the
// local host name's first IPv4 address before it shows its window, takes one connection
// at a time, splits the unframed command stream, carries out the six commands, and keeps
// a simulated game state where the helper's memory search finds it. It redraws that state
// twice a second, so a modification shows.
//
// Options (the helper starts it without any): --report FILE writes what it received and
// its current values to FILE after every change (and, before that, each attempt at its
// port before it makes it); --splash shows a topmost splash window
// first, whose title lacks the fragment the helper looks for. Without --report the report
// goes to the file named by the environment variable QUELMAR_DEMO_REPORT, if set.
// --exit-before-window (or the environment variable QUELMAR_DEMO_EXIT_BEFORE_WINDOW, for a
// client the helper starts itself) makes it end after a moment without ever showing a
// window, as a client that fails to load does. As the game does, it builds its state anew
// at a new address on 刷新 and 清理白屏, and writes 攻击 back to its original 6 s after it
// changed (QUELMAR_DEMO_WRITE_BACK_MS: another time; 0: never). Its button 花费金币 spends
// 10 of the gold, which stays at one place until the game is rebuilt, so a search for the
// gold can be narrowed to it.
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "client/channel_win32.h"
#include "client/client_commands.h"
#include "demo/client/game_state.h"
#include "demo/report_file_win32.h"
#include "support/text.h"

namespace {

constexpr UINT kSocketMessage = WM_APP + 1;
constexpr UINT_PTR kRedrawTimer = 1;
constexpr UINT_PTR kShowTimer = 2;
constexpr int kSpendGoldButton = 101;
constexpr int kRedrawMs = 500;
// Started hidden, the client shows itself once it has "loaded".
constexpr int kLoadingMs = 300;
// Long enough for the helper to find the process, short enough for a test.
constexpr int kExitBeforeWindowMs = 2000;
// How long a changed 攻击 lasts before the game writes it back (QUELMAR_DEMO_WRITE_BACK_MS
// replaces it; 0: never).
constexpr ULONGLONG kWriteBackMs = 6000;

std::wstring Wide(const std::string& utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char buffer[4];
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%s%02X", out.empty() ? "" : " ", c);
    out += buffer;
  }
  return out;
}

struct Client {
  GameState* state = nullptr;
  HWND window = nullptr;
  HWND splash = nullptr;
  HFONT font = nullptr;
  SOCKET listener = INVALID_SOCKET;
  SOCKET connection = INVALID_SOCKET;
  std::string listening;          // address:port, or why not; empty while it tries the port
  std::string binding;            // the address:port it tries
  int bindAttempt = 0;            // the attempt at the port it is about to make, from 1
  std::string pending;            // received bytes not yet split
  std::string stream;             // every byte received since start
  std::vector<std::string> log;   // every command received, UTF-8
  int connections = 0;
  int repaints = 0;
  int refreshes = 0;
  bool muted = false;
  bool embedded = false;
  ULONGLONG writeBackMs = kWriteBackMs;
  ULONGLONG attackChangedAt = 0;  // when a redraw first saw 攻击 changed; 0: unchanged
  int writeBacks = 0;
  std::wstring reportPath;
  STARTUPINFOW startup{};
};

Client& TheClient() {
  static Client client;
  return client;
}


void WriteReport() {
  Client& c = TheClient();
  if (c.reportPath.empty()) return;
  // Each report numbered: a test that needs a report begun after some moment of its own
  // (to see that nothing arrived) waits for a later number.
  static unsigned long long sequence = 0;
  std::string text = "sequence " + std::to_string(++sequence) + "\n";
  if (c.listening.empty()) {
    // Still trying the port: only the attempt about to be made, so that a test can tell a
    // client that waits for the port from one that has not tried it yet. The pid and the
    // values that tests wait for come once the port is settled, either way.
    text += "binding " + c.binding + "\n";
    text += "bind_attempt " + std::to_string(c.bindAttempt) + "\n";
    text += "end\n";
    WriteReportFile(c.reportPath, text);
    return;
  }
  char line[256];
  std::snprintf(line, sizeof line, "pid %lu\nwindow %llu\nstartup_flags %lu\nstartup_show %u\n",
                GetCurrentProcessId(), static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(c.window)),
                c.startup.dwFlags, static_cast<unsigned>(c.startup.wShowWindow));
  text += line;
  text += "listening " + c.listening + "\n";
  text += "connections " + std::to_string(c.connections) + "\n";
  text += "stream " + Hex(c.stream) + "\n";
  for (const std::string& command : c.log) text += "command " + command + "\n";
  text += "muted " + std::to_string(c.muted ? 1 : 0) + "\n";
  text += "embedded_notice " + std::to_string(c.embedded ? 1 : 0) + "\n";
  text += "repaints " + std::to_string(c.repaints) + "\n";
  text += "refreshes " + std::to_string(c.refreshes) + "\n";
  text += "write_backs " + std::to_string(c.writeBacks) + "\n";
  for (const ShownValue& v : ShownValues(*c.state)) text += std::string("value ") + v.key + " " + v.value + "\n";
  text += "end\n";
  WriteReportFile(c.reportPath, text);
}

// As a reloaded Flash game does: the game state built anew, at a new address, with the
// original values; the old one is wiped, so no modification survives anywhere.
void RebuildGameState() {
  Client& c = TheClient();
  GameState* fresh = NewGameState();
  if (!fresh) {
    ResetGameState(*c.state);
    return;
  }
  ResetGameState(*fresh);
  FreeGameState(c.state);
  c.state = fresh;
  c.attackChangedAt = 0;
}

// The game writes 攻击 back to its original a while after it changed (writeBackMs; 0 never):
// counted from the redraw that first shows the change, so that change is always reported
// before it goes.
void WriteBackAttack() {
  Client& c = TheClient();
  if (c.writeBackMs == 0 || !AttackChanged(*c.state)) {
    c.attackChangedAt = 0;
    return;
  }
  const ULONGLONG now = GetTickCount64();
  if (c.attackChangedAt == 0) {
    c.attackChangedAt = now;
  } else if (now - c.attackChangedAt >= c.writeBackMs) {
    RestoreAttack(*c.state);
    c.attackChangedAt = 0;
    ++c.writeBacks;
  }
}

void Carry(const SplitItem& item) {
  Client& c = TheClient();
  if (!item.command) {
    c.log.push_back("unknown " + Hex(item.bytes));
    return;
  }
  c.log.push_back(GbkToUtf8(item.bytes));
  switch (*item.command) {
    case ClientCommand::Mute: c.muted = true; break;
    case ClientCommand::Unmute: c.muted = false; break;
    case ClientCommand::ClearWhiteScreen:
      ++c.repaints;
      RebuildGameState();
      RedrawWindow(c.window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
      break;
    case ClientCommand::Refresh:
      ++c.refreshes;
      RebuildGameState();
      break;
    case ClientCommand::Embed: c.embedded = true; break;
    case ClientCommand::Detach: c.embedded = false; break;
  }
}

void AcceptNext() {
  Client& c = TheClient();
  if (c.connection != INVALID_SOCKET) return;  // one connection at a time
  c.connection = accept(c.listener, nullptr, nullptr);
  if (c.connection == INVALID_SOCKET) return;
  ++c.connections;
  WSAAsyncSelect(c.connection, c.window, kSocketMessage, FD_READ | FD_CLOSE);
}

void ReadConnection() {
  Client& c = TheClient();
  char buffer[4096];
  for (;;) {
    const int n = recv(c.connection, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    c.stream.append(buffer, static_cast<size_t>(n));
    c.pending.append(buffer, static_cast<size_t>(n));
  }
  for (const SplitItem& item : SplitCommandStream(c.pending)) Carry(item);
  InvalidateRect(c.window, nullptr, TRUE);
  WriteReport();
}

void OnSocket(WPARAM socket, LPARAM event) {
  Client& c = TheClient();
  switch (WSAGETSELECTEVENT(event)) {
    case FD_ACCEPT: AcceptNext(); break;
    case FD_READ:
      if (static_cast<SOCKET>(socket) == c.connection) ReadConnection();
      break;
    case FD_CLOSE:
      if (static_cast<SOCKET>(socket) != c.connection) break;
      ReadConnection();
      closesocket(c.connection);
      c.connection = INVALID_SOCKET;
      c.pending.clear();
      AcceptNext();  // a connection that waited meanwhile
      WriteReport();
      break;
  }
}

bool Listen() {
  Client& c = TheClient();
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
    c.listening = "failed: WSAStartup";
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(ClientPort());
  address.sin_addr.s_addr = LocalHostAddress();
  char text[64];
  std::snprintf(text, sizeof text, "%s:%u", inet_ntoa(address.sin_addr), ClientPort());
  c.listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // The port is this client's alone: with SO_REUSEADDR Windows would let a second client
  // bind it too, and the helper's commands would reach either. A client killed a moment ago
  // may still hold it; after a repair the new one waits for it to go instead of giving up
  // at once, and a second client waits the same way.
  const BOOL exclusive = TRUE;
  setsockopt(c.listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  // Each attempt is reported before it is made: once the second one is reported, the first
  // has failed.
  c.binding = text;
  bool bound = false;
  for (int attempt = 1; attempt <= 50 && !bound; ++attempt) {
    c.bindAttempt = attempt;
    WriteReport();
    bound = bind(c.listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!bound) Sleep(100);
  }
  if (!bound || listen(c.listener, 4) != 0) {
    c.listening = std::string("failed: ") + text + " error " + std::to_string(WSAGetLastError());
    return false;
  }
  WSAAsyncSelect(c.listener, c.window, kSocketMessage, FD_ACCEPT);
  c.listening = text;
  return true;
}

// Where the label of value `index` of `count` is drawn: two columns, top to bottom.
POINT ValuePlace(int index, int count) {
  const int rows = (count + 1) / 2;
  return {index < rows ? 16 : 470, 52 + (index % rows) * 24};
}

void Paint(HWND window) {
  Client& c = TheClient();
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT area;
  GetClientRect(window, &area);
  HBRUSH background = CreateSolidBrush(RGB(24, 34, 52));
  FillRect(dc, &area, background);
  DeleteObject(background);
  HGDIOBJ oldFont = SelectObject(dc, c.font);
  SetBkMode(dc, TRANSPARENT);
  auto text = [dc](int x, int y, COLORREF colour, const std::string& utf8) {
    SetTextColor(dc, colour);
    const std::wstring wide = Wide(utf8);
    TextOutW(dc, x, y, wide.c_str(), static_cast<int>(wide.size()));
  };
  text(16, 12, RGB(255, 214, 102), "Varneth3 演示客户端 · Dorvik内嵌");
  text(area.right - 150, 12, c.muted ? RGB(255, 90, 90) : RGB(120, 220, 120), c.muted ? "【静音】" : "【有声】");
  const std::vector<ShownValue> values = ShownValues(*c.state);
  for (int i = 0; i < static_cast<int>(values.size()); ++i) {
    const POINT at = ValuePlace(i, static_cast<int>(values.size()));
    text(at.x, at.y, RGB(170, 190, 220), values[i].label);
    text(at.x + 150, at.y, RGB(240, 240, 240), values[i].value);
  }
  char counts[128];
  std::snprintf(counts, sizeof counts, "连接 %d 次 · 刷新 %d 次 · 重绘 %d 次 · 端口 ", c.connections, c.refreshes,
                c.repaints);
  text(16, area.bottom - 56, RGB(170, 190, 220), counts + c.listening);
  text(16, area.bottom - 32, RGB(255, 255, 255),
       "最近命令：" + (c.log.empty() ? std::string("（无）") : c.log.back()) +
           (c.embedded ? "  · 已嵌入" : ""));
  SelectObject(dc, oldFont);
  EndPaint(window, &paint);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Client& c = TheClient();
  switch (message) {
    case kSocketMessage: OnSocket(wParam, lParam); return 0;
    case WM_COMMAND:
      if (window == c.window && LOWORD(wParam) == kSpendGoldButton && HIWORD(wParam) == BN_CLICKED) {
        SpendGold(*c.state);
        InvalidateRect(window, nullptr, FALSE);
        WriteReport();
        return 0;
      }
      break;
    case WM_TIMER:
      if (wParam == kShowTimer) {
        KillTimer(window, kShowTimer);
        ShowWindow(window, SW_SHOW);
        if (c.splash) ShowWindow(c.splash, SW_SHOWNOACTIVATE);
      } else {
        WriteBackAttack();
        InvalidateRect(window, nullptr, FALSE);
        WriteReport();
      }
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
      if (window == c.window) {
        Paint(window);
        return 0;
      }
      break;
    case WM_DESTROY:
      if (window == c.window) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  Client& c = TheClient();
  c.startup.cb = sizeof c.startup;
  GetStartupInfoW(&c.startup);
  bool splash = false;
  bool exitBeforeWindow = false;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 1; argv && i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--report" && i + 1 < argc) c.reportPath = argv[++i];
    if (arg == L"--splash") splash = true;
    if (arg == L"--exit-before-window") exitBeforeWindow = true;
  }
  if (argv) LocalFree(argv);
  if (exitBeforeWindow || GetEnvironmentVariableW(L"QUELMAR_DEMO_EXIT_BEFORE_WINDOW", nullptr, 0) > 0) {
    Sleep(kExitBeforeWindowMs);
    return 3;
  }
  // The helper starts the client without arguments; a test that lets the helper start it
  // names the report in the environment instead.
  wchar_t fromEnvironment[MAX_PATH] = {};
  if (c.reportPath.empty() &&
      GetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", fromEnvironment, MAX_PATH) - 1 < MAX_PATH - 1) {
    c.reportPath = fromEnvironment;
  }

  // A test run without a private network namespace gives its clients a port of its own.
  wchar_t port[16] = {};
  if (GetEnvironmentVariableW(L"QUELMAR_CLIENT_PORT", port, 16) - 1 < 15) {
    const unsigned long number = std::wcstoul(port, nullptr, 10);
    if (number > 0 && number < 65536) UseClientPortForTests(static_cast<unsigned short>(number));
  }

  wchar_t writeBack[16] = {};
  if (GetEnvironmentVariableW(L"QUELMAR_DEMO_WRITE_BACK_MS", writeBack, 16) - 1 < 15) {
    c.writeBackMs = std::wcstoul(writeBack, nullptr, 10);
  }
  c.state = NewGameState();
  if (!c.state) return 1;
  ResetGameState(*c.state);

  // A client slow to show its window (its game already in memory, as a game loading its
  // pictures): QUELMAR_DEMO_WINDOW_AFTER_MS.
  wchar_t windowAfter[16] = {};
  if (GetEnvironmentVariableW(L"QUELMAR_DEMO_WINDOW_AFTER_MS", windowAfter, 16) - 1 < 15) {
    Sleep(std::wcstoul(windowAfter, nullptr, 10));
  }

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = L"Varneth3DemoClient";
  RegisterClassW(&windowClass);
  c.font = CreateFontW(-15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Microsoft YaHei");
  const std::wstring title = Wide("Varneth3 Dorvik内嵌 演示客户端");
  // Clipping its children keeps the redraw off the 花费金币 button.
  c.window = CreateWindowExW(0, windowClass.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 100,
                             60, 940, 630, nullptr, nullptr, instance, nullptr);
  if (!c.window) return 1;
  // Beside the gold it spends.
  const std::vector<ShownValue> values = ShownValues(*c.state);
  POINT gold{470, 52};
  for (int i = 0; i < static_cast<int>(values.size()); ++i) {
    if (std::string(values[i].key) == "gold") gold = ValuePlace(i, static_cast<int>(values.size()));
  }
  const std::wstring spend = Wide("花费金币");
  HWND spendButton = CreateWindowExW(0, L"BUTTON", spend.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, gold.x + 250,
                                     gold.y - 4, 110, 26, c.window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSpendGoldButton)), instance, nullptr);
  SendMessageW(spendButton, WM_SETFONT, reinterpret_cast<WPARAM>(c.font), FALSE);
  Listen();  // before the window is shown, as the helper expects
  if (splash) {
    const std::wstring splashTitle = Wide("Varneth3 启动中");
    c.splash = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, windowClass.lpszClassName, splashTitle.c_str(),
                               WS_POPUP | WS_BORDER, 300, 250, 320, 120, nullptr, nullptr, instance, nullptr);
  }
  ShowWindow(c.window, show);  // honours a hidden start
  SetTimer(c.window, kShowTimer, kLoadingMs, nullptr);
  SetTimer(c.window, kRedrawTimer, kRedrawMs, nullptr);
  WriteReport();

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

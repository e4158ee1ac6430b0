// Figures of the start: from opening the start window to the main window with the client
// embedded and its catalogue shown, against the demo update server, for a first start
// (the client package fetched, verified and extracted) and for a later one (up to date).
// Printed, not asserted. Run under Wine in the private network namespace.
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "app/main_window_win32.h"
#include "app/program_state.h"
#include "app/start_window_win32.h"
#include "support/win32_text.h"
#include "catalogue/catalogue_runs.h"
#include "client/client_host_win32.h"
#include "client/discovery_win32.h"
#include "tests/app/demo_start_options_win32.h"
#include "tests/beside_this_test_win32.h"
#include "tests/demo_client_win32.h"
#include "tests/update/demo_server_win32.h"
#include "update/update_service_win32.h"
#include "update/update_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <typename F>
bool PumpUntil(F condition, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (condition()) return true;
    Sleep(1);
  }
  return condition();
}

struct Figures {
  double armedMs = 0;     // start window opened -> "进  入  游  戏" armed
  double embeddedMs = 0;  // click -> main window with the client embedded and the catalogue shown
  bool ok = false;
};

Figures OneStart(const Text& data, const Text& baseUrl) {
  StartWindowOptions o = DemoStartWindowOptions(data, baseUrl);
  o.endProgram = [] {};
  MainWindowOptions main;
  main.favouritesPath = data + "\\fav.edb";
  main.clientPath = data + "\\" + Utf8ToGbk("Varneth3内嵌.exe");
  main.dpi = 96;
  main.endProgram = [] {};
  o.enterGame = [main] {
    MainWindow::Open(main, StartClient(main.clientPath));
  };

  Figures f;
  const auto opened = Clock::now();
  StartWindow* start = StartWindow::Open(o);
  if (!start) return f;
  SetForegroundWindow(start->Handle());
  HWND button = start->ControlNamed("按钮_进入游戏");
  const Text enter = EnterGameCaption();
  auto caption = [button] {
    wchar_t text[64] = {};
    GetWindowTextW(button, text, 64);
    return FromWide(text);
  };
  if (!PumpUntil([&] { return caption() == enter && IsWindowEnabled(button); }, 120000)) return f;
  f.armedMs = MsSince(opened);
  const auto clicked = Clock::now();
  SendMessageW(button, BM_CLICK, 0, 0);
  f.ok = PumpUntil([] {
    MainWindow* w = MainWindow::Current();
    return w && w->Host().Embedded() && !w->Runs().Busy();
  }, 120000);
  f.embeddedMs = MsSince(clicked);
  MainWindow::Destroy();
  EndEveryDemoClient();
  return f;
}

}  // namespace

int main() {
  InitGlobals();
  EndEveryDemoClient();
  std::string why;
  const std::wstring site = MakeDemoSite({}, why);
  if (site.empty()) {
    std::printf("flow_bench: no demo site: %s\n", why.c_str());
    return 1;
  }
  DemoUpdateServer server;
  if (!server.Start(site)) {
    std::printf("flow_bench: the demo update server did not start: %s\n", server.Why().c_str());
    return 1;
  }
  const Text data = FromWide(FreshTempFolder(L"qflow_bench"));
  std::printf("start to the main window with the client embedded (demo update server on loopback)\n");
  for (int run = 0; run < 3; ++run) {
    const Figures f = OneStart(data, server.BaseUrl());
    if (!f.ok) {
      std::printf("flow_bench: run %d did not reach the embedded client\n", run + 1);
      return 1;
    }
    std::printf("  %-34s armed after %7.0f ms, then embedded after %7.0f ms, total %7.0f ms\n",
                run == 0 ? "first start (client fetched):" : "later start (up to date):", f.armedMs, f.embeddedMs,
                f.armedMs + f.embeddedMs);
    std::fflush(stdout);
  }
  return 0;
}

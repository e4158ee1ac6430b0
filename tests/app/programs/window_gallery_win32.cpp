// Opens every window of the program for a screenshot: starts the demo client, opens the
// main window over it with a few favourites, and the three tool windows beside it; then
// serves the windows for the given number of seconds (default 30).
//   window_gallery.exe [SECONDS] [main|tools|links|outside-gbk|favourites|kept|hotkeys|narrowed]
// "links" gives the six link labels addresses, as a build with link addresses would, and
// opens the start window beside the main window; "outside-gbk" opens the start window as a
// program whose folder GBK cannot name sees it. "favourites" adds three features of the
// three kinds to the favourites, shows their page and clicks 全部修改; "kept" keeps the three
// on instead (their check boxes) and clicks 刷新, after which they are applied again;
// "hotkeys" keeps two and gives each favourite, 全部修改 and 暂停保持 a hotkey (through the
// kept file, as another copy of the program would), one of them a combination this program
// holds itself beforehand, which the page shows as taken.
// "narrowed" opens the custom modification window, searches the client's gold (整数 1000),
// clicks the client's 花费金币 and searches again for 990, which leaves one place.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "client/client_record.h"
#include "app/link_addresses.h"
#include "app/main_window_win32.h"
#include "app/start_window_win32.h"
#include "app/program_state.h"
#include "support/win32_text.h"
#include "catalogue/catalogue_runs.h"
#include "catalogue/whole_catalogue.h"
#include "feature_list/favourites_store.h"
#include "feature_list/kept_file.h"
#include "client/client_host_win32.h"
#include "app/code_viewer_window_win32.h"
#include "app/unicode_window_win32.h"
#include "app/custom_window_win32.h"
#include "engine/message_pump.h"
#include "support/skin_win32.h"

namespace {

void Serve(int ms) {
  const ULONGLONG start = GetTickCount64();
  while (GetTickCount64() - start < static_cast<ULONGLONG>(ms)) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    PumpThreadMessages();
  }
}

std::wstring Beside(const std::u16string& stem) {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + std::wstring(stem.begin(), stem.end()) + L".exe";
}

void Click(HWND button) {
  SendMessageW(button, BM_CLICK, 0, 0);
  Serve(200);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  const std::string what = argc > 2 ? argv[2] : "main";
  InitGlobals();
  // Skinned as in the program, where the start window attaches the skin before any other window.
  AttachSkin(SkinData(), SkinDataSize(), 0, 0);
  const std::wstring client = Beside(u"Varneth3内嵌");
  std::wstring commandLine = L"\"" + client + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(client.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    return 1;
  }
  CloseHandle(info.hThread);
  Serve(1500);

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  MainWindowOptions options;
  options.favouritesPath = FromWide(std::wstring(temp) + L"gallery_" + std::to_wstring(GetTickCount64()) + L".edb");
  options.clientPath = FromWide(client);
  options.versionSource = Beside(u"Quelmar");
  options.endProgram = [&info] {
    TerminateProcess(info.hProcess, 0);
    ExitProcess(0);
  };
  std::vector<Text> links(kLinkCount);
  for (int i = 0; i < kLinkCount; ++i) links[i] = "http://127.0.0.1:9/link" + std::to_string(i + 1);
  if (what == "links") options.linkAddresses = links;
  // The main window hosts the client started above, through a handle of its own.
  HANDLE hosted = nullptr;
  DuplicateHandle(GetCurrentProcess(), info.hProcess, GetCurrentProcess(), &hosted, 0, FALSE, DUPLICATE_SAME_ACCESS);
  MainWindow* window = MainWindow::Open(options, StartedClient(hosted));
  if (!window) return 2;
  while (window->Runs().Busy()) Serve(100);
  std::printf("client %d embedded %d\n", TheClientRecord().targetProcessId, window->Host().Embedded() ? 1 : 0);
  std::fflush(stdout);
  Serve(300);
  if (what == "links") {
    StartWindowOptions start;
    start.places.baseUrl = "http://127.0.0.1:9";
    start.places.dataFolder = FromWide(std::wstring(temp) + L"gallery_data");
    start.markerPath = start.places.dataFolder + "\\marker.txt";
    start.attachSkin = false;
    start.linkAddresses = links;
    start.endProgram = [] {};
    StartWindow::Open(start);
  } else if (what == "outside-gbk") {
    StartWindowOptions start;
    start.places.baseUrl = "http://127.0.0.1:9";
    const std::wstring data = std::wstring(temp) + L"gallery_data";
    start.places.dataFolder = PathFromWide(data);
    start.places.programFolder = PathFromWide(data + L"\\Quelmar-\uD55C\U0001F600");
    start.places.programFileName = "Quelmar.exe";
    start.markerPath = start.places.dataFolder + "\\marker.txt";
    start.attachSkin = false;
    start.endProgram = [] {};
    StartWindow::Open(start);
  } else if (what == "hotkeys") {
    const auto rows = WholeCatalogue();
    for (const char* name : {"修改攻击（图内修改）", "普通小怪100%爆率", "神秘商店买四级强化石"}) {
      for (const FeatureRow& row : *rows) {
        if (row.功能名称 == Utf8ToGbk(name)) window->Favourites().AddFavourite(row);
      }
    }
    Serve(500);
    Click(window->ControlNamed("按钮_我的收藏"));
    HWND favourites = window->ControlNamed("列表_收藏功能列表");
    for (int i = 0; i < 2; ++i) {
      ListView_SetCheckState(favourites, i, TRUE);
      Serve(300);
    }
    // Held here first: the page finds it taken.
    RegisterHotKey(nullptr, 0x7000, MOD_CONTROL, VK_F7);
    const std::vector<int32_t> ids = window->Favourites().FavouriteIds();
    const std::vector<FeatureRow> records = window->Favourites().FavouriteRecords();
    ChangeKeptSettings(options.favouritesPath, [&](KeptSettings& s) {
      const KeyCombination keys[] = {{kComboCtrl, VK_F5}, {0, VK_F6}, {kComboCtrl, VK_F7}};
      for (size_t i = 0; i < ids.size() && i < 3; ++i) s.SetHotkey(ids[i], keys[i], KeptMark(records[i]));
      s.applyAllHotkey = {kComboCtrl | kComboShift, 'A'};
      s.pauseHotkey = {0, VK_F8};
    });
    SetForegroundWindow(window->Handle());
    Serve(2000);
  } else if (what == "favourites" || what == "kept") {
    const auto rows = WholeCatalogue();
    for (const char* name : {"修改攻击（图内修改）", "普通小怪100%爆率", "神秘商店买四级强化石"}) {
      for (const FeatureRow& row : *rows) {
        if (row.功能名称 == Utf8ToGbk(name)) window->Favourites().AddFavourite(row);
      }
    }
    Serve(500);
    Click(window->ControlNamed("按钮_我的收藏"));
    if (what == "kept") {
      HWND favourites = window->ControlNamed("列表_收藏功能列表");
      for (int i = 0; i < 3; ++i) {
        ListView_SetCheckState(favourites, i, TRUE);
        Serve(300);
      }
      Serve(2000);
      Click(window->ControlNamed("按钮_刷新"));
    } else {
      Click(window->ControlNamed("按钮_全部修改"));
    }
  } else if (what == "narrowed") {
    Click(window->ControlNamed("按钮_常用工具"));
    Click(window->ControlNamed("按钮_自定义修改"));
    CustomWindow* custom = window->Custom();
    HWND type = custom->ControlNamed("组合框_类型");
    SendMessageW(type, CB_SETCURSEL, 3, 0);  // 整数
    HWND search = custom->ControlNamed("编辑框_搜索");
    SetWindowTextW(search, L"1000");
    Click(custom->ControlNamed("按钮_搜索"));
    const std::wstring spend = L"\u82B1\u8D39\u91D1\u5E01";  // 花费金币
    HWND clientWindow = window->Host().ClientWindow();
    SendMessageW(FindWindowExW(clientWindow, nullptr, L"Button", spend.c_str()), BM_CLICK, 0, 0);
    Serve(300);
    SetWindowTextW(search, L"990");
    Click(custom->ControlNamed("按钮_再次搜索"));
    SetWindowTextW(custom->ControlNamed("编辑框_替换"), L"999999");
    SetWindowPos(custom->Handle(), HWND_TOP, 330, 120, 0, 0, SWP_NOSIZE);
    wchar_t found[64] = {};
    GetWindowTextW(custom->ControlNamed("标签_搜索结果"), found, 64);
    std::printf("narrowed: %s\n", Utf16ToUtf8(std::u16string(found, found + wcslen(found))).c_str());
    std::fflush(stdout);
  } else if (what == "tools") {
    Click(window->ControlNamed("按钮_常用工具"));
    Click(window->ControlNamed("按钮_自定义修改"));
    Click(window->ControlNamed("按钮_汉字转U码"));
    Click(window->ControlNamed("按钮_代码查看器"));
    // Side by side for the picture; each opens centred.
    SetWindowPos(window->Custom()->Handle(), HWND_TOP, 280, 40, 0, 0, SWP_NOSIZE);
    SetWindowPos(window->Converter()->Handle(), HWND_TOP, 280, 420, 0, 0, SWP_NOSIZE);
    SetWindowPos(window->Viewer()->Handle(), HWND_TOP, 900, 40, 0, 0, SWP_NOSIZE);
  } else {
    // A click on a row shows its usage text in the status label.
    HWND list = window->ControlNamed("列表_功能列表");
    RECT item{LVIR_LABEL, 0, 0, 0};
    SendMessageW(list, 0x1000 + 14 /* LVM_GETITEMRECT */, 2, reinterpret_cast<LPARAM>(&item));
    const LPARAM at = MAKELPARAM(item.left + 5, (item.top + item.bottom) / 2);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
  }
  Serve(seconds * 1000);
  TerminateProcess(info.hProcess, 0);
  CloseHandle(info.hProcess);
  ExitProcess(0);
}

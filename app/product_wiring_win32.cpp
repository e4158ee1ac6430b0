/*
 * Builds the options for the start and main windows and joins the two windows together. The start
 * window's enterGame callback builds fresh main-window options, starts the client and opens the
 * main window. Both windows' endProgram callbacks call EndProgram(0). OpenStartWindow is what
 * ProgramStart calls to show the first window.
 */
#include "app/product_wiring_win32.h"

#include <windows.h>

#include <string>

#include "app/program.h"
#include "client/discovery_win32.h"
#include "feature_list/favourites_format.h"
#include "support/data_folder_files.h"
#include "support/win32_text.h"
#include "update/update_settings.h"

MainWindowOptions ProductMainWindowOptions() {
  MainWindowOptions options;
  options.favouritesPath = DataFolderPath() + "\\" + FavouritesFileName();
  options.clientPath = ClientProgramPath();
  options.endProgram = [] { EndProgram(0); };
  return options;
}

StartWindowOptions ProductStartWindowOptions() {
  wchar_t modulePath[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, modulePath, MAX_PATH);
  // Split before converting: a GBK trail byte can equal the backslash.
  const std::wstring path = modulePath;
  const size_t slash = path.find_last_of(L'\\');
  StartWindowOptions options;
  // With no backslash the folder stays empty and the whole module path becomes the file name; for
  // example C:\Games\q.exe gives the folder C:\Games and the name q.exe.
  options.places.programFolder = slash == std::wstring::npos ? FilePath() : PathFromWide(path.substr(0, slash));
  options.places.programFileName = PathFromWide(slash == std::wstring::npos ? path : path.substr(slash + 1));
  options.places.dataFolder = DataFolderPath();
  options.places.baseUrl = UpdateBaseUrl();
  options.places.bulletinKey = BulletinPublicKey();
  options.markerPath = DataFolderPath() + "\\" + Utf8ToGbk(kRunDirectoryMarkerName);
  options.endProgram = [] { EndProgram(0); };
  options.endClient = [] {
    if (MainWindow* main = MainWindow::Current()) main->EndClient();
  };
  // The main-window options are built when the click happens, not when the start window opens, so
  // DataFolderPath and ClientProgramPath are looked up at that moment.
  options.enterGame = [] { EnterGame(ProductMainWindowOptions()); };
  return options;
}

// StartClient is evaluated as an argument before MainWindow::Open runs, so the main window always
// receives a client that was already started.
void EnterGame(const MainWindowOptions& main) { MainWindow::Open(main, StartClient(main.clientPath)); }

void OpenStartWindow() { StartWindow::Open(ProductStartWindowOptions()); }

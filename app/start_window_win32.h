// The start window: the first window of the program. It skins the process, records where
// the program runs, checks for updates in the background with the progress on its one
// button, and lets the user enter the game. Its close box ends the program.
#pragma once
#include <windows.h>

#include <functional>
#include <vector>

#include "app/link_addresses.h"

#include "support/file_path.h"
#include "support/text.h"
#include "update/update_service_win32.h"

class UpdateService;

struct StartWindowOptions {
  UpdatePlaces places;
  FilePath markerPath;               // RunDirectoryMarker
  bool attachSkin = true;
  std::function<void()> endProgram;  // the close box, and the updater taking over
  // The close box while the game is being entered (the main window waits for the client's
  // window): ends the client this program started first, as the main window's close does.
  std::function<void()> endClient;
  // What a click on "进  入  游  戏" does before the start window is destroyed: start the
  // client hidden and open the main window.
  std::function<void()> enterGame;
  int dpi = 0;                       // 0: the screen's
  // The six link addresses (app/link_addresses.h); a link without one is not shown.
  std::vector<Text> linkAddresses = BuildLinkAddresses();
};


class StartWindow {
 public:
  // Opens the one start window, modeless and without owner.
  static StartWindow* Open(const StartWindowOptions& options);
  // The open start window, or none.
  static StartWindow* Current();
  // Destroys the window (as entering the game does); tests use it to start over.
  static void Destroy();

  HWND Handle() const;
  // A control by its design name in UTF-8 ("按钮_进入游戏"); null for an unknown name.
  HWND ControlNamed(const char* utf8Name) const;
  UpdateService& Updates();
  // True once the first activation has started the update check.
  bool UpdateCheckStarted() const;

  struct Impl;

 private:
  explicit StartWindow(Impl* impl) : impl_(impl) {}
  Impl* impl_;
};


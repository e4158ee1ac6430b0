// The main window: the feature browser (categories, feature list, search, favourites), the
// status label and restore list of the modification engine, the button bar that controls
// the game client, and the client's own window to the right of all this.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/link_addresses.h"
#include "client/client_place.h"
#include "client/embedding_win32.h"
#include "client/started_client_win32.h"
#include "support/wingui/controls_win32.h"
#include "support/file_path.h"
#include "support/text.h"

class MainModifier;
class FeatureListModel;
class FavouritesStore;
class CatalogueRuns;
class ClientHost;
class KeptFavourites;
class FavouritesPage;
class UnicodeWindow;
class CodeViewerWindow;
class CustomWindow;

struct MainWindowOptions {
  FilePath favouritesPath;  // FavouritesFile
  FilePath clientPath;  // the client program crash repair starts
  int dpi = 0;          // 0: the screen's
  // The program whose version resource gives the title's version; empty: this program.
  std::wstring versionSource;
  // What a Yes in the close query does after the client was killed: EndProgram(0).
  std::function<void()> endProgram;
  // How the client's window is shown inside: the platform's way unless another is given.
  EmbedPath embedPath = DefaultEmbedPath();
  // The longest wait for the client's window in the creation sequence and after 崩溃修复.
  int64_t clientWindowSearchMs = kWindowSearchLimitMs;
  // The six link addresses (app/link_addresses.h); a link without one is not shown.
  std::vector<Text> linkAddresses = BuildLinkAddresses();
};


class MainWindow {
 public:
  // Opens the one main window, non-modal, and runs its creation sequence; returns when the
  // sequence has run (the sequence waits for the window of `client`, the client process
  // the program started before, handling messages). An empty client (its start failed)
  // hosts none.
  static MainWindow* Open(const MainWindowOptions& options, StartedClient client);
  // The open main window, or none.
  static MainWindow* Current();
  // Destroys the window and everything it owns. The program itself never calls this (the
  // window only goes with EndProgram); tests do.
  static void Destroy();

  HWND Handle() const;
  // What a close does to the client before the program ends: stops what is being applied
  // and ends the client this program started (never another process).
  void EndClient();
  // A control by its design name in UTF-8 ("列表_功能列表"); null for an unknown name.
  HWND ControlNamed(const char* utf8Name) const;
  // The creation sequence's steps in the order they ran.
  const std::vector<std::string>& CreationSteps() const;

  MainModifier& Modifier();
  FeatureListModel& FeatureList();
  FavouritesStore& Favourites();
  CatalogueRuns& Runs();
  ClientHost& Host();
  const KeptFavourites& Kept() const;
  // The favourites page (its hotkeys, the hotkey box).
  FavouritesPage& Page();
  // The tool windows now open, or null.
  UnicodeWindow* Converter() const;
  CodeViewerWindow* Viewer() const;
  ::CustomWindow* Custom() const;

  struct Impl;

 private:
  explicit MainWindow(std::unique_ptr<Impl> impl);
  ~MainWindow();
  std::unique_ptr<Impl> impl_;
};

// The FileVersion text of a program's version resource ("1.1.3.0"); an empty path reads
// this program's own.
Text ProgramVersionText(const std::wstring& program = {});

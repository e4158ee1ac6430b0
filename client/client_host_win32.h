// Hosting the game client for one main window: discovery, crash repair, the command
// channel and the six buttons that send commands. The main window owns one ClientHost and
// calls one function per button; everything runs on the GUI thread.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "client/channel_win32.h"
#include "client/client_commands.h"
#include "client/client_place.h"
#include "client/embedding_win32.h"
#include "client/port_owner_win32.h"
#include "client/started_client_win32.h"
#include "engine/process_access.h"
#include "support/win32_handles.h"
#include "support/file_path.h"
#include "support/text.h"

class ClientHost {
 public:
  // mainWindow is the window the client is embedded into; clientPath the program crash
  // repair starts (ClientProgramPath() in the product); dpi the main window's design scale
  // (support/wingui/design_scale.h), which the embedded place and the main window's widths follow.
  ClientHost(HWND mainWindow, FilePath clientPath, EmbedPath path = DefaultEmbedPath(), int shapeRight = kShapeRight,
             int dpi = 96);
  ClientHost(const ClientHost&) = delete;
  ClientHost& operator=(const ClientHost&) = delete;

  // The main window's creation steps for the client this program started (the empty
  // client when its start failed): keep it, connect the channel when the client holds its
  // port, find its window, embed it and widen the main window to its creation width.
  void HostAtCreation(StartedClient client);

  // Keeps `client` as the client (ClientExeName, TargetProcessId in the program-wide state
  // before the window search, so that the close query ends the client being waited for,
  // and its identity) and searches for that process's window, at most WindowSearchLimitMs;
  // sets ClientWindow and ClientOriginalParent. No other process is ever taken, whatever
  // its name. A client that was not started, that ends before it shows its window or that
  // shows none in time is told to the user in a message box (its path and 崩溃修复), and
  // the program goes on without a client window.
  void DiscoverClient(StartedClient client);

  // 按钮_崩溃修复: discards the restore state (a new client generation begins), ends the
  // client this program started (that very process, never another), starts it again,
  // reconnects, discovers the new process's window and embeds it. Ignored (false) while a repair or the hosting at creation
  // is running.
  bool RepairClient();

  // The close query's end of the client: terminates the client this program started if it
  // is still running; false when it had already ended (nothing is done to any other process).
  bool KillClient();

  // The longest wait for the client's window (kWindowSearchLimitMs unless set).
  void SetWindowSearchLimitMs(int64_t ms) { windowSearchLimitMs_ = ms; }
  int64_t WindowSearchLimitMs() const { return windowSearchLimitMs_; }
  // Where the host tells the user of something that needs no answer (the main window's
  // status label); nothing is shown without it.
  std::function<void(const Text&)> showStatus;
  // Who listens on an address and port (the system's TCP table unless set). Wine names no
  // listener's owner, so a test there gives the answer Windows gives.
  std::function<std::optional<uint32_t>(uint32_t address, uint16_t port)> portOwner = ListeningProcess;
  // Whether the last connection attempt found the client's port held by another process.
  bool PortHeldByAnother() const { return portHeldByAnother_; }

  // The client process as the last discovery found it: the memory engine's target. Empty
  // when there was none.
  const ProcessIdentity& TargetProcess() const { return target_; }

  // The command buttons, each sending its command first and then doing its further
  // action, which runs whether or not the command could be sent. All seven client buttons
  // do nothing while the hosting at creation or a repair is running: the client they
  // would act on is not known yet.
  void OnMuteClick();              // 按钮_静音
  void OnUnmuteClick();            // 按钮_静音取消
  void OnClearWhiteScreenClick();  // 按钮_清理白屏: then DiscardRestoreState()
  void OnRefreshClick();           // 按钮_刷新: then DiscardRestoreState()
  // 按钮_游戏嵌入 and 按钮_游戏脱离: an embed while embedded and a detach while detached
  // are ignored altogether (no command, no change).
  void OnEmbedClick();  // also brings in a window that came after the search had ended
  // A client whose window came only after the search for it had ended: embedded as soon as
  // it shows (the main window asks every second). Nothing while a window is known (detached
  // by the user, or embedded) or while the hosting is busy.
  void EmbedLateWindow();
  void OnDetachClick();

  HWND ClientWindow() const { return clientWindow_; }
  HWND ClientOriginalParent() const { return clientOriginalParent_; }
  bool Embedded() const { return embedded_; }
  bool Repairing() const { return repairing_; }
  bool Hosting() const { return hosting_; }
  bool Busy() const { return hosting_ || repairing_; }
  ClientChannel& Channel() { return channel_; }
  const FilePath& ClientPath() const { return clientPath_; }

 private:
  void SetMainWidth(int extra);
  // The embedded client rectangle in the main window's client area, at the design scale.
  WindowPlace ScaledEmbeddedPlace() const;
  void Embed();  // the window found, if any
  // Looks once for the client's window when none is known yet.
  bool FindLateWindow();
  void TellMissing(const Text& what);
  // Keeps the client: its handle keeps its id from being given to another process. A client
  // that has already ended is not kept.
  void KeepClient(StartedClient client);
  // Connects the channel when the client's port is held by the kept client.
  void ConnectChannel();
  // The window search and its messages for the kept client.
  void SearchClientWindow();

  HWND mainWindow_;
  FilePath clientPath_;
  EmbedPath path_;
  int shapeRight_;
  int dpi_;
  ClientChannel channel_;
  HWND clientWindow_ = nullptr;
  HWND clientOriginalParent_ = nullptr;
  bool embedded_ = false;
  bool lookingForWindow_ = false;
  bool repairing_ = false;
  bool hosting_ = false;
  bool portHeldByAnother_ = false;
  int64_t windowSearchLimitMs_ = kWindowSearchLimitMs;
  ProcessIdentity target_;
  StartedClient client_;
};

// Waits, handling window messages, until the process has ended or timeoutMs has passed;
// true when it has ended (or does not exist).
bool WaitForProcessEnd(uint32_t processId, int timeoutMs);
bool WaitForProcessHandleEnd(HANDLE process, int timeoutMs);

// Hosting the game client for one main window: discovery, crash repair, the command
// channel and the six buttons that send commands. The main window owns one ClientHost and
// calls one function per button; everything runs on the GUI thread.
#pragma once
#include <windows.h>

#include <cstdint>

#include "client/channel_win32.h"
#include "client/client_commands.h"
#include "client/client_place.h"
#include "client/embedding_win32.h"
#include "support/text.h"

class ClientHost {
 public:
  // mainWindow is the window the client is embedded into; clientPath the program crash
  // repair starts (ClientProgramPath() in the product); dpi the main window's design scale
  // (support/wingui/design_scale.h), which the embedded place and the main window's widths follow.
  ClientHost(HWND mainWindow, Text clientPath, EmbedPath path = DefaultEmbedPath(), int shapeRight = kShapeRight,
             int dpi = 96);
  ClientHost(const ClientHost&) = delete;
  ClientHost& operator=(const ClientHost&) = delete;

  // The main window's creation steps for the client: connect the channel, discover the
  // client, embed its window and widen the main window to its creation width.
  void HostAtCreation();

  // Sets ClientExeName, TargetProcessId (in the program-wide state), ClientWindow and
  // ClientOriginalParent. When no client process exists at first, it waits at most
  // kMissingClientWaitMs for the process and its window; whatever is then missing is told
  // to the user in a message box, and the program goes on without a client.
  void DiscoverClient();

  // 按钮_崩溃修复: kills the client, starts it again, reconnects, rediscovers, embeds and
  // discards the restore state. A click while a repair is running is ignored (false).
  bool RepairClient();

  // The command buttons, each sending its command first and then doing its further
  // action, which runs whether or not the command could be sent.
  void OnMuteClick();              // 按钮_静音
  void OnUnmuteClick();            // 按钮_静音取消
  void OnClearWhiteScreenClick();  // 按钮_清理白屏
  void OnRefreshClick();           // 按钮_刷新: then DiscardRestoreState()
  // 按钮_游戏嵌入 and 按钮_游戏脱离: an embed while embedded and a detach while detached
  // are ignored altogether (no command, no change).
  void OnEmbedClick();
  void OnDetachClick();

  HWND ClientWindow() const { return clientWindow_; }
  HWND ClientOriginalParent() const { return clientOriginalParent_; }
  bool Embedded() const { return embedded_; }
  bool Repairing() const { return repairing_; }
  ClientChannel& Channel() { return channel_; }
  const Text& ClientPath() const { return clientPath_; }

 private:
  void SetMainWidth(int extra);
  // The embedded client rectangle in the main window's client area, at the design scale.
  WindowPlace ScaledEmbeddedPlace() const;
  void Embed();
  void TellMissing(const Text& what);

  HWND mainWindow_;
  Text clientPath_;
  EmbedPath path_;
  int shapeRight_;
  int dpi_;
  ClientChannel channel_;
  HWND clientWindow_ = nullptr;
  HWND clientOriginalParent_ = nullptr;
  bool embedded_ = false;
  bool repairing_ = false;
};

// Waits, handling window messages, until the process has ended or timeoutMs has passed;
// true when it has ended (or does not exist).
bool WaitForProcessEnd(uint32_t processId, int timeoutMs);

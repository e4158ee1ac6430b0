#include "client/client_host_win32.h"

#include <algorithm>
#include <string>
#include <utility>

#include "support/wingui/design_scale.h"
#include "support/win32_text.h"
#include "client/client_record.h"
#include "client/discovery_win32.h"
#include "client/port_owner_win32.h"
#include "engine/client_generation.h"
#include "engine/delay.h"
#include "engine/restore_discard.h"
#include "engine/message_pump.h"
#include "support/flag_scope.h"
#include "support/win32_handles.h"

namespace {
// A killed process ends a moment after TerminateProcess returns; until then it is still
// in the process list and still holds the client's port.
constexpr int kKilledClientEndWaitMs = 5000;
// How long the channel waits for a client just started to listen on its port.
constexpr ULONGLONG kClientListenWaitMs = 5000;
}  // namespace

bool WaitForProcessEnd(uint32_t processId, int timeoutMs) {
  UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  if (!process) return true;
  return WaitForProcessHandleEnd(process.get(), timeoutMs);
}

bool WaitForProcessHandleEnd(HANDLE handle, int timeoutMs) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    const ULONGLONG waited = GetTickCount64() - start;
    if (waited >= static_cast<ULONGLONG>(timeoutMs)) return false;
    const DWORD woke = MsgWaitForMultipleObjects(1, &handle, FALSE, static_cast<DWORD>(timeoutMs - waited), QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) return true;
    if (woke != WAIT_OBJECT_0 + 1) return false;
    ProcessPendingMessages();
  }
}

ClientHost::ClientHost(HWND mainWindow, FilePath clientPath, EmbedPath path, int shapeRight, int dpi)
    : mainWindow_(mainWindow), clientPath_(std::move(clientPath)), path_(path), shapeRight_(shapeRight), dpi_(dpi) {}

WindowPlace ClientHost::ScaledEmbeddedPlace() const {
  // Scaled edge by edge like the controls, so that the client still meets the button bar.
  const WindowPlace design = EmbeddedPlace(shapeRight_);
  const DesignRect scaled = ScaleDesign(DesignRect{design.x, design.y, design.width, design.height}, dpi_);
  return {scaled.left, scaled.top, scaled.width, scaled.height};
}

void ClientHost::HostAtCreation(StartedClient client) {
  const FlagScope hosting(hosting_);
  KeepClient(std::move(client));
  ConnectChannel();
  SearchClientWindow();
  // Without a window the host stays not embedded: 内嵌, or the window when it comes late,
  // brings it in.
  if (clientWindow_) {
    const WindowPlace place = ScaledEmbeddedPlace();
    EmbedWindow(mainWindow_, clientWindow_, place.x, place.y, place.width, place.height, path_);
    embedded_ = true;
  } else {
    embedded_ = false;
  }
  SetMainWidth(kMainWidthCreateExtra);
}

void ClientHost::DiscoverClient(StartedClient client) {
  KeepClient(std::move(client));
  SearchClientWindow();
}

void ClientHost::KeepClient(StartedClient client) {
  ClientRecord& record = TheClientRecord();
  record.clientExeName = ClientExeName();
  client_ = client.Running() ? std::move(client) : StartedClient();
  if (client_.Identity() != target_) BeginClientGeneration();  // another process's memory
  target_ = client_.Identity();
  record.targetProcessId = static_cast<int32_t>(target_.id);
}

void ClientHost::ConnectChannel() {
  channel_.Close();
  portHeldByAnother_ = false;
  if (!client_) return;
  // Only the client this program started hears the commands: the listener's owner is
  // looked up first. Nobody listening yet is a connection that fails, as before. Where the
  // table names no owner (process 0: Wine names only the asking process's own listeners),
  // nothing can be told and the channel connects as it always did.
  // A client just started may not listen yet (under Wine the input-idle wait of the start
  // does not wait for it): give it a moment, handling messages.
  const uint32_t address = static_cast<uint32_t>(LocalHostAddress());
  std::optional<uint32_t> owner = portOwner(address, ClientPort());
  for (const ULONGLONG start = GetTickCount64();
       !owner && client_.Running() && GetTickCount64() - start < kClientListenWaitMs;) {
    DelayWithMessages(50);
    owner = portOwner(address, ClientPort());
  }
  if (owner && *owner != 0 && *owner != client_.Id()) {
    portHeldByAnother_ = true;
    if (showStatus) {
      showStatus(Utf8ToGbk("提示：客户端的端口") + std::to_string(ClientPort()) +
                 Utf8ToGbk("被另一个程序占用，静音、刷新等命令不会发送。请关闭占用端口的程序后点击【崩溃修复】。"));
    }
    return;
  }
  channel_.ConnectClientChannel();
}

void ClientHost::SearchClientWindow() {
  const Text& name = TheClientRecord().clientExeName;
  HWND window = nullptr;
  const ULONGLONG start = GetTickCount64();
  if (client_) window = FindProcessWindow(client_.Id(), ClientTitleFragment(), std::nullopt, windowSearchLimitMs_);
  const bool timedOut = client_ && !window && static_cast<int64_t>(GetTickCount64() - start) >= windowSearchLimitMs_;
  const bool endedEarly = client_ && !window && !client_.Running();
  if (endedEarly) KeepClient(StartedClient());
  clientWindow_ = window;
  // Detaching into a top-level window's owner would make the client the owner's child.
  clientOriginalParent_ = window ? ParentIfChild(window) : nullptr;
  if (window) return;
  if (endedEarly) {
    TellMissing(Utf8ToGbk("游戏客户端 ") + name + Utf8ToGbk(" 在显示窗口之前就已退出。"));
  } else if (!client_) {
    TellMissing(Utf8ToGbk("无法启动游戏客户端 ") + name + Utf8ToGbk("。"));
  } else if (timedOut) {
    TellMissing(Utf8ToGbk("游戏客户端 ") + name + Utf8ToGbk(" 已启动，但 ") +
                std::to_string(windowSearchLimitMs_ / 1000) + Utf8ToGbk(" 秒内没有显示标题含“") +
                ClientTitleFragment() + Utf8ToGbk("”的窗口。"));
  } else {
    TellMissing(Utf8ToGbk("游戏客户端 ") + name + Utf8ToGbk(" 已在运行，但没有找到标题含“") +
                ClientTitleFragment() + Utf8ToGbk("”的窗口。"));
  }
}

bool ClientHost::KillClient() { return client_.Kill(); }

void ClientHost::TellMissing(const Text& what) {
  const Text text = what + Utf8ToGbk("\r\n客户端应位于：") + clientPath_.Gbk() +
                    Utf8ToGbk("\r\n辅助将在没有客户端的情况下继续运行，可以稍后点击【崩溃修复】重新启动客户端。");
  MessageBoxW(mainWindow_, ToWide(text).c_str(), ToWide(Utf8ToGbk("信息：")).c_str(), MB_OK | MB_ICONWARNING);
}

bool ClientHost::RepairClient() {
  if (Busy()) return false;
  const FlagScope repairing(repairing_);
  // Before anything waits: what was found in the old client is never written again, and
  // what a kept pass writes into the new one while its window is awaited is kept.
  DiscardRestoreState();
  if (KillClient()) WaitForProcessHandleEnd(client_.Handle(), kKilledClientEndWaitMs);
  KeepClient(StartClient(clientPath_));
  ConnectChannel();
  SearchClientWindow();
  Embed();
  return true;
}

void ClientHost::Embed() {
  if (!clientWindow_) {
    embedded_ = false;
    return;
  }
  const WindowPlace place = ScaledEmbeddedPlace();
  EmbedWindow(mainWindow_, clientWindow_, place.x, place.y, place.width, place.height, path_);
  embedded_ = true;
  SetMainWidth(kMainWidthEmbedExtra);
}

bool ClientHost::FindLateWindow() {
  if (clientWindow_) return true;
  // The look handles window messages: a timer's tick meanwhile does not look again.
  if (lookingForWindow_ || !client_.Running()) return false;
  const FlagScope looking(lookingForWindow_);
  // A look at the windows as they are now, without waiting.
  const HWND window = FindProcessWindow(client_.Id(), ClientTitleFragment(), std::nullopt, 0);
  if (!window) return false;
  clientWindow_ = window;
  clientOriginalParent_ = ParentIfChild(window);
  return true;
}

void ClientHost::EmbedLateWindow() {
  // Only a window not known yet: one the user detached stays where the user put it.
  if (!clientWindow_) OnEmbedClick();
}

void ClientHost::SetMainWidth(int extra) {
  RECT rect{};
  if (!GetWindowRect(mainWindow_, &rect)) return;
  MoveWindow(mainWindow_, rect.left, rect.top, ScaleDesign(shapeRight_ + extra, dpi_), rect.bottom - rect.top, TRUE);
}

void ClientHost::OnMuteClick() {
  if (!Busy()) channel_.SendClientCommand(CommandText(ClientCommand::Mute));
}

void ClientHost::OnUnmuteClick() {
  if (!Busy()) channel_.SendClientCommand(CommandText(ClientCommand::Unmute));
}

void ClientHost::OnClearWhiteScreenClick() {
  if (Busy()) return;
  channel_.SendClientCommand(CommandText(ClientCommand::ClearWhiteScreen));
  // The game is drawn anew from its start, at other addresses: as after a refresh, what was
  // written before is no longer there to restore.
  DiscardRestoreState();
}

void ClientHost::OnRefreshClick() {
  if (Busy()) return;
  channel_.SendClientCommand(CommandText(ClientCommand::Refresh));
  // A reloaded game holds none of the earlier modifications.
  DiscardRestoreState();
}

void ClientHost::OnEmbedClick() {
  if (embedded_ || Busy() || !FindLateWindow()) return;
  channel_.SendClientCommand(CommandText(ClientCommand::Embed));
  Embed();
}

void ClientHost::OnDetachClick() {
  if (!embedded_ || Busy()) return;
  channel_.SendClientCommand(CommandText(ClientCommand::Detach));
  SetMainWidth(kMainWidthDetachedExtra);
  // The same design scale as the embedded place.
  const WindowPlace place = DetachedPlace(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                          ScaleDesign(kDetachedWidth, dpi_), ScaleDesign(kDetachedHeight, dpi_));
  EmbedWindow(clientOriginalParent_, clientWindow_, place.x, place.y, place.width, place.height, path_);
  embedded_ = false;
}

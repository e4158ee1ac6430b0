#include "client/client_host_win32.h"

#include <algorithm>
#include <string>
#include <utility>

#include "support/wingui/design_scale.h"
#include "support/win32_text.h"
#include "client/client_record.h"
#include "client/discovery_win32.h"
#include "engine/delay.h"
#include "engine/restore_discard.h"
#include "engine/message_pump.h"
#include "support/win32_handles.h"

namespace {
// A killed process ends a moment after TerminateProcess returns; until then it is still
// in the process list and still holds the client's port.
constexpr int kKilledClientEndWaitMs = 5000;

// Sets a flag for the life of a scope, also when the scope is left early.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

bool StillRunning(HANDLE process) { return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }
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

ClientHost::ClientHost(HWND mainWindow, Text clientPath, EmbedPath path, int shapeRight, int dpi)
    : mainWindow_(mainWindow), clientPath_(std::move(clientPath)), path_(path), shapeRight_(shapeRight), dpi_(dpi) {}

WindowPlace ClientHost::ScaledEmbeddedPlace() const {
  // Scaled edge by edge like the controls, so that the client still meets the button bar.
  const WindowPlace design = EmbeddedPlace(shapeRight_);
  const DesignRect scaled = ScaleDesign(DesignRect{design.x, design.y, design.width, design.height}, dpi_);
  return {scaled.left, scaled.top, scaled.width, scaled.height};
}

void ClientHost::HostAtCreation() {
  const FlagScope hosting(hosting_);
  channel_.ConnectClientChannel();
  DiscoverClient();
  const WindowPlace place = ScaledEmbeddedPlace();
  EmbedWindow(mainWindow_, clientWindow_, place.x, place.y, place.width, place.height, path_);
  embedded_ = true;
  SetMainWidth(kMainWidthCreateExtra);
}

void ClientHost::DiscoverClient() {
  ClientRecord& record = TheClientRecord();
  record.clientExeName = ClientExeName();
  uint32_t processId = FindProcessByName(record.clientExeName, false);
  KeepClientProcess(processId);
  HWND window = nullptr;
  if (processId) {
    window = FindProcessWindow(processId, ClientTitleFragment(), std::nullopt, std::nullopt);
  } else {
    // Without a process the window search could only wait out its limit of a year: wait a
    // few seconds for a client that is still starting, then go on without one.
    const ULONGLONG start = GetTickCount64();
    auto elapsed = [start] { return static_cast<int64_t>(GetTickCount64() - start); };
    while (!processId && elapsed() < kMissingClientWaitMs) {
      DelayWithMessages(100);
      processId = FindProcessByName(record.clientExeName, false);
    }
    if (processId) {
      KeepClientProcess(processId);
      window = FindProcessWindow(processId, ClientTitleFragment(), std::nullopt,
                                 std::max<int64_t>(kMissingClientWaitMs - elapsed(), 1));
    }
  }
  const bool endedEarly = processId && !window && !StillRunning(clientProcess_.get());
  if (endedEarly) KeepClientProcess(0);
  clientWindow_ = window;
  // Detaching into a top-level window's owner would make the client the owner's child.
  clientOriginalParent_ = window ? ParentIfChild(window) : nullptr;
  if (endedEarly) {
    TellMissing(Utf8ToGbk("游戏客户端 ") + record.clientExeName + Utf8ToGbk(" 在显示窗口之前就已退出。"));
  } else if (!processId) {
    TellMissing(Utf8ToGbk("没有找到游戏客户端的进程 ") + record.clientExeName + Utf8ToGbk("（已等待 ") +
                std::to_string(kMissingClientWaitMs / 1000) + Utf8ToGbk(" 秒）。"));
  } else if (!window) {
    TellMissing(Utf8ToGbk("游戏客户端 ") + record.clientExeName + Utf8ToGbk(" 已在运行，但没有找到标题含“") +
                ClientTitleFragment() + Utf8ToGbk("”的窗口。"));
  }
}

void ClientHost::KeepClientProcess(uint32_t processId) {
  clientProcess_.reset(processId ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                                               FALSE, processId)
                                 : nullptr);
  target_ = clientProcess_ ? IdentifyProcess(processId) : ProcessIdentity{};
  if (!StillRunning(clientProcess_.get())) {
    clientProcess_.reset();
    target_ = {};
  }
  TheClientRecord().targetProcessId = static_cast<int32_t>(target_.id);
}

bool ClientHost::KillClient() {
  if (!StillRunning(clientProcess_.get())) return false;
  return TerminateProcess(clientProcess_.get(), 0) == TRUE;
}

void ClientHost::TellMissing(const Text& what) {
  const Text text = what + Utf8ToGbk("\r\n客户端应位于：") + clientPath_ +
                    Utf8ToGbk("\r\n辅助将在没有客户端的情况下继续运行，可以稍后点击【崩溃修复】重新启动客户端。");
  MessageBoxW(mainWindow_, ToWide(text).c_str(), ToWide(Utf8ToGbk("信息：")).c_str(), MB_OK | MB_ICONWARNING);
}

bool ClientHost::RepairClient() {
  if (Busy()) return false;
  const FlagScope repairing(repairing_);
  if (ProcessExists(ClientExeName()) && KillClient()) {
    WaitForProcessHandleEnd(clientProcess_.get(), kKilledClientEndWaitMs);
  }
  StartClient(clientPath_);
  channel_.ConnectClientChannel();
  DiscoverClient();
  Embed();
  DiscardRestoreState();
  return true;
}

void ClientHost::Embed() {
  const WindowPlace place = ScaledEmbeddedPlace();
  EmbedWindow(mainWindow_, clientWindow_, place.x, place.y, place.width, place.height, path_);
  embedded_ = true;
  SetMainWidth(kMainWidthEmbedExtra);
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
  if (!Busy()) channel_.SendClientCommand(CommandText(ClientCommand::ClearWhiteScreen));
}

void ClientHost::OnRefreshClick() {
  if (Busy()) return;
  channel_.SendClientCommand(CommandText(ClientCommand::Refresh));
  // A reloaded game holds none of the earlier modifications.
  DiscardRestoreState();
}

void ClientHost::OnEmbedClick() {
  if (embedded_ || Busy()) return;
  channel_.SendClientCommand(CommandText(ClientCommand::Embed));
  SetMainWidth(kMainWidthEmbedExtra);
  const WindowPlace place = ScaledEmbeddedPlace();
  EmbedWindow(mainWindow_, clientWindow_, place.x, place.y, place.width, place.height, path_);
  embedded_ = true;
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

#include "app/start_window_win32.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <thread>

#include "app/link_addresses.h"
#include "app/program_state.h"
#include "support/win32_text.h"
#include "support/wingui/window_base_win32.h"
#include "client/discovery_win32.h"
#include "support/skin_win32.h"
#include "update/update_settings.h"

namespace {

constexpr wchar_t kClassName[] = L"QuelmarStartWindow";
constexpr UINT kSetCaption = WM_APP + 1;
constexpr UINT kSetEnabled = WM_APP + 2;
constexpr UINT kSetDisplay = WM_APP + 3;
constexpr UINT kDestroySelf = WM_APP + 4;

Text Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

// The frame around the display box; it handles nothing.
class TabFrame : public Control {
 public:
  explicit TabFrame(const ControlArgs& args) { Create(WC_TABCONTROLW, args, WS_CLIPSIBLINGS); }
};

// The update path runs on other threads and may outlive the window: it changes the
// window only by posting to it, and a post to a window that is gone is simply dropped.
class PostingView : public UpdateView {
 public:
  explicit PostingView(HWND window) : window_(window) {}
  void SetButtonCaption(const Text& caption) override { PostText(kSetCaption, caption); }
  void SetButtonEnabled(bool enabled) override { PostMessageW(window_, kSetEnabled, enabled ? 1 : 0, 0); }
  void SetDisplayText(const Text& text) override { PostText(kSetDisplay, text); }
  HWND Owner() const override { return IsWindow(window_) ? window_ : nullptr; }

 private:
  void PostText(UINT message, const Text& text) {
    auto* copy = new Text(text);
    if (!PostMessageW(window_, message, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
  }
  HWND window_;
};

// What the window shares with the threads of the update path.
struct UpdateParts {
  UpdateParts(HWND window, const UpdatePlaces& places, std::function<void()> endProgram)
      : view(window), service(view, places, std::move(endProgram)) {}
  PostingView view;
  UpdateService service;
};

// The right-hand column, top to bottom; each link is shown only where the build gives it
// an address (app/link_addresses.h).
struct LinkPlace {
  Link link;
  const char* caption;
};
constexpr LinkPlace kLinks[] = {
    {Link::ChatGroup, "官方QQ群"}, {Link::Website, "官方网站"}, {Link::Support, "支持作者"},
    {Link::Guide, "攻略大全"},     {Link::Atlas, "资料图鉴"},   {Link::Forum, "玩家论坛"},
};

// On the first start the data folder does not exist yet; the marker makes it, so the
// updater can find the program from the very first run. The marker holds the program's path
// in GBK: a path GBK cannot hold is not written as a wrong one, and a marker left by a copy
// of the program elsewhere is removed, so that it cannot send the updater there.
enum class MarkerResult { Written, Failed, NotGbk };
MarkerResult WriteMarker(const FilePath& path, const FilePath& content) {
  const std::wstring widePath = ToWide(path);
  const size_t slash = widePath.find_last_of(L'\\');
  if (slash != std::wstring::npos) CreateDirectoryW(widePath.substr(0, slash).c_str(), nullptr);
  if (!content.FitsGbk()) {
    DeleteFileW(widePath.c_str());
    return MarkerResult::NotGbk;
  }
  UniqueFileHandle file(
      CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return MarkerResult::Failed;
  const Text bytes = content.Gbk();
  DWORD written = 0;
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                 written == bytes.size()
             ? MarkerResult::Written
             : MarkerResult::Failed;
}

StartWindow* g_current = nullptr;

}  // namespace

struct StartWindow::Impl final : WindowBase {
  explicit Impl(const StartWindowOptions& options) : WindowBase(options.dpi), options(options) {}
  ~Impl() = default;
  bool Create() { return CreateTopLevelWindow(kClassName, Utf8ToGbk("Quelmar首页"), 326, 249); }

  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void CreateControls();
  void OnActivated();
  void OnEnterClicked();

  StartWindowOptions options;
  std::unique_ptr<TabFrame> frame;
  std::unique_ptr<EditBox> displayBox;
  std::unique_ptr<Button> enterButton;
  std::vector<std::unique_ptr<LinkLabel>> links;
  UniqueFont font;
  std::shared_ptr<UpdateParts> updates;
  bool updateCheckStarted = false;
  bool entering = false;
};

void StartWindow::Impl::CreateControls() {
  font = design_.MakeFont(Gbk("微软雅黑"), 9);
  frame = std::make_unique<TabFrame>(Args(hwnd_, {0, 0, 240, 180}, "高级选择夹1"));
  EditBox::Args displayArgs = ArgsOf<EditBox::Args>(hwnd_, {10, 10, 220, 160}, "编辑框_显示板", "获取更新日志......");
  displayArgs.multiLine = true;
  displayArgs.readOnly = true;
  displayBox = std::make_unique<EditBox>(displayArgs);
  displayBox->SetFont(font.get());
  // The display box never keeps the focus, so it never shows a caret.
  displayBox->onFocus = [this] { SetFocus(enterButton->Handle()); };
  enterButton = std::make_unique<Button>(ArgsOf<Button::Args>(hwnd_, {0, 180, 320, 40}, "按钮_进入游戏", "检测更新......"));
  SendMessageW(enterButton->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
  enterButton->onClick = [this] { OnEnterClicked(); };
  int y = 12;
  for (const LinkPlace& link : kLinks) {
    const Text& address = options.linkAddresses[static_cast<size_t>(link.link)];
    if (address.empty()) continue;
    ControlArgs args = Args(hwnd_, {246, y, 72, 20}, "", link.caption);
    args.name = Gbk("链接_") + Gbk(link.caption);
    links.push_back(std::make_unique<LinkLabel>(args, address));
    y += 26;
  }
}

LRESULT StartWindow::Impl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      if (options.attachSkin) AttachSkin(SkinData(), SkinDataSize(), 0, 0);
      Program().programFileName = options.places.programFileName.Gbk();
      const MarkerResult marker =
          WriteMarker(options.markerPath, options.places.programFolder + "\\" + options.places.programFileName);
      CreateControls();
      UpdatePlaces places = options.places;
      places.runMarker = options.markerPath;
      updates = std::make_shared<UpdateParts>(hwnd_, places, options.endProgram);
      if (marker == MarkerResult::NotGbk) {
        updates->service.ShowNote(Utf8ToGbk("程序所在的路径含有GBK编码无法表示的字符，未写入运行目录标记文件 ") +
                                  options.markerPath.Gbk());
      }
      std::weak_ptr<UpdateParts> weak = updates;
      Program().stopDownload = [weak] {
        if (auto parts = weak.lock()) parts->service.StopDownload();
      };
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) OnActivated();
      break;
    case kSetCaption:
    case kSetDisplay: {
      std::unique_ptr<Text> text(reinterpret_cast<Text*>(lParam));
      (message == kSetCaption ? static_cast<Control&>(*enterButton) : *displayBox).SetText(*text);
      return 0;
    }
    case kDestroySelf:
      StartWindow::Destroy();  // deletes this object: nothing of it is touched afterwards
      return 0;
    case kSetEnabled:
      EnableWindow(enterButton->Handle(), wParam != 0);
      return 0;
    case WM_CLOSE:
      // Asked to close by the user: the program ends, also while a package arrives, and
      // while the game is entered the client it started ends with it.
      if (entering && options.endClient) options.endClient();
      if (options.endProgram) options.endProgram();
      return 0;
    case WM_NCDESTROY: {
      // Texts still queued for this window are freed by nobody else.
      MSG pending;
      for (UINT m : {kSetCaption, kSetDisplay}) {
        while (PeekMessageW(&pending, hwnd_, m, m, PM_REMOVE)) delete reinterpret_cast<Text*>(pending.lParam);
      }
      return 0;
    }
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void StartWindow::Impl::OnActivated() {
  if (updateCheckStarted) return;
  updateCheckStarted = true;
  // The check outlives nothing it needs: it holds the update parts itself. Without a thread
  // there is no check, and the game may be entered as after a failed one.
  try {
    std::thread([parts = updates] { parts->service.UpdateCheck(); }).detach();
  } catch (...) {
    enterButton->SetText(EnterGameCaption());
    EnableWindow(enterButton->Handle(), TRUE);
  }
}

void StartWindow::Impl::OnEnterClicked() {
  if (entering || enterButton->GetText() != EnterGameCaption()) return;
  // Opening the main window waits for the client's window while handling messages, so a
  // second click must not open another one.
  entering = true;
  if (options.enterGame) options.enterGame();
  // Destroyed from its own message, once the click's handlers have returned.
  PostMessageW(hwnd_, kDestroySelf, 0, 0);
}

StartWindow* StartWindow::Open(const StartWindowOptions& options) {
  if (g_current) return g_current;
  auto* impl = new Impl(options);
  if (!impl->Create()) {
    delete impl;
    return nullptr;
  }
  SetWindowPos(impl->Handle(), nullptr, 50, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  g_current = new StartWindow(impl);
  ShowWindow(impl->Handle(), SW_SHOWNORMAL);
  UpdateWindow(impl->Handle());
  return g_current;
}

StartWindow* StartWindow::Current() { return g_current; }

void StartWindow::Destroy() {
  if (!g_current) return;
  StartWindow* window = g_current;
  g_current = nullptr;
  Impl* impl = window->impl_;
  const HWND hwnd = impl->Handle();
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  delete impl;
  delete window;
}

HWND StartWindow::Handle() const { return impl_->Handle(); }

HWND StartWindow::ControlNamed(const char* utf8Name) const { return impl_->ControlNamed(utf8Name); }

UpdateService& StartWindow::Updates() { return impl_->updates->service; }

bool StartWindow::UpdateCheckStarted() const { return impl_->updateCheckStarted; }


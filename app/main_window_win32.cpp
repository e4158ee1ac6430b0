// The main window. Its controls raise named events; each event below is wired to one call
// of the core: the catalogue runs, the feature list model, the favourites store, the main
// modifier and the client host.
//
// One array per list: CatalogueRows lives in the program-wide state and is written only
// by the catalogue runs, on this thread; the search hits live in the feature list model and
// the favourites in the favourites store. The list view and ActiveRows always name the same
// array: a catalogue refill discards the search hits (and puts the cue text back), and a
// reset of the search while hits are shown refills the list from CatalogueRows.
#include "app/main_window_win32.h"
#include "update/file_version_win32.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <iterator>

#include "app/code_viewer_window_win32.h"
#include "app/favourites_page_win32.h"
#include "app/kept_favourites.h"
#include "support/wingui/gui_tasks_win32.h"
#include "app/link_addresses.h"
#include "app/program_state.h"
#include "app/unicode_window_win32.h"
#include "support/wingui/window_base_win32.h"
#include "support/win32_text.h"
#include "catalogue/catalogue_runs.h"
#include "catalogue/categories.h"
#include "catalogue/selection.h"
#include "client/client_host_win32.h"
#include "client/discovery_win32.h"
#include "app/custom_window_win32.h"
#include "engine/delay.h"
#include "engine/message_pump.h"
#include "engine/feature_application.h"
#include "feature_list/favourites_format.h"
#include "feature_list/favourites_store.h"
#include "feature_list/feature_list_model.h"
#include "feature_list/first_letter_search.h"
#include "feature_list/subclassed_list_win32.h"

namespace {

constexpr wchar_t kClassName[] = L"QuelmarMainWindow";
constexpr COLORREF kCueColour = RGB(192, 192, 192);
constexpr int kDesignWidth = 1196, kDesignHeight = 619;
// A client window that came after the search for it had ended is looked for this often.
constexpr UINT_PTR kLateWindowTimerId = 0x4C57;
constexpr UINT kLateWindowTimerMs = 1000;

// The link labels of the left bar: a caption and its top, shown only where the build gives
// the link an address (app/link_addresses.h).
struct LinkPlace {
  Link link;
  const char* caption;
  int top;
};
constexpr LinkPlace kLinks[] = {
    {Link::Website, "官方网站", 450}, {Link::ChatGroup, "官方Q群", 480}, {Link::Support, "支持作者", 509},
    {Link::Guide, "攻略大全", 529},   {Link::Atlas, "资料图鉴", 549},    {Link::Forum, "玩家论坛", 569},
};

MainWindow* g_mainWindow = nullptr;

}  // namespace

Text ProgramVersionText(const std::wstring& program) {
  if (!program.empty()) return FileVersionText(PathFromWide(program));
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return FileVersionText(PathFromWide(path));
}

struct MainWindow::Impl : ModificationView, WindowBase {
  explicit Impl(const MainWindowOptions& o) : WindowBase(o.dpi), options(o) {}

  // MainWindow::Open makes and shows the window around its creation sequence.
  using WindowBase::CreateTopLevelWindow;
  using WindowBase::Show;

  MainWindowOptions options;
  std::vector<std::string> creationSteps;
  GuiTasks tasks;

  // The left bar.
  std::unique_ptr<Panel> leftBar;  // 外形框1
  std::unique_ptr<Button> pageButtons[3];
  std::vector<std::unique_ptr<LinkLabel>> links;
  // The feature area.
  std::unique_ptr<PageSet> pages;  // 选择夹_功能
  std::unique_ptr<Label> categoryLabel, subFeatureLabel, searchLabel;
  std::unique_ptr<ComboBox> categories, subFeatures;
  std::unique_ptr<EditBox> searchBox;
  std::unique_ptr<Button> searchButton;
  std::unique_ptr<ReportList> featureList;
  std::unique_ptr<FavouritesPage> favouritesPage;  // page 1
  std::unique_ptr<Button> toolButtons[3];
  // Status and restore.
  std::unique_ptr<Label> statusLabel;
  std::unique_ptr<ReportList> restoreList;
  // The button bar.
  std::unique_ptr<Panel> buttonBar;  // 外形框
  std::vector<std::unique_ptr<Button>> clientButtons;

  // The core, after the controls it works on (and so destroyed before them).
  std::unique_ptr<ClientHost> host;
  std::unique_ptr<MainModifier> modifier;
  std::unique_ptr<FeatureListModel> featureModel;
  std::unique_ptr<CatalogueRuns> runs;
  // The tool windows, each while it is open.
  std::unique_ptr<UnicodeWindow> unicodeWindow;
  std::unique_ptr<CodeViewerWindow> codeViewer;
  std::unique_ptr<CustomWindow> customWindow;

  void CreateControls();
  void CreateCore();
  void RunCreationSequence(StartedClient client);
  void WireEvents();

  void ShowPage(int page);
  void PutCueText();
  void OnCategoryChanged();
  void OnSubFeatureChanged();
  void CarryOut(const SelectionResponse& response);
  void RefillFromCatalogue();
  void AddFavouriteOfSelection();
  void ClientReloaded();
  template <typename W, typename... Extra>
  void OpenTool(std::unique_ptr<W>& window, Extra&&... extra);
  void CloseQuery();

  // ModificationView over 标签_提示标签 and 列表_还原列表.
  void SetStatusText(const Text& text) override { statusLabel->SetText(text); }
  int SelectedRestoreRow() const override { return restoreList->SelectedIndex(); }
  void AppendRestoreRow() override { restoreList->AppendItem({}, 0); }
  void SetRestoreCell(int row, int column, const Text& text) override { restoreList->SetCell(row, column, text); }
  void DeleteRestoreRow(int row) override { restoreList->DeleteItem(row); }
  void ClearRestoreRows() override { restoreList->DeleteAllItems(); }
  void ShowMessageBox(const Text& text, const Text& title) override {
    MessageBoxW(hwnd_, ToWide(text).c_str(), ToWide(title).c_str(), MB_OK);
  }

  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

void MainWindow::Impl::CreateControls() {
  leftBar = std::make_unique<Panel>(Args(hwnd_, {0, 0, 60, 590}, "外形框1"));
  const char* const pageNames[3][2] = {{"按钮_功能列表", "功能列表"}, {"按钮_我的收藏", "我的收藏"},
                                       {"按钮_常用工具", "常用工具"}};
  for (int i = 0; i < 3; ++i) {
    auto args = ArgsOf<Button::Args>(leftBar->Handle(), {1, 10 + 31 * i, 58, 30}, pageNames[i][0], pageNames[i][1]);
    args.pushLike = true;
    pageButtons[i] = std::make_unique<Button>(args);
  }
  for (const LinkPlace& link : kLinks) {
    const Text& address = options.linkAddresses[static_cast<size_t>(link.link)];
    if (address.empty()) continue;
    ControlArgs args = Args(leftBar->Handle(), {1, link.top, 58, 20}, link.caption, link.caption);
    args.style = SS_CENTER;
    links.push_back(std::make_unique<LinkLabel>(args, address));
  }

  pages = std::make_unique<PageSet>(Args(hwnd_, {60, 0, 200, 590}, "选择夹_功能"), 3);
  HWND page0 = pages->Page(0), page1 = pages->Page(1), page2 = pages->Page(2);
  categoryLabel = std::make_unique<Label>(Args(page0, {4, 14, 70, 20}, "标签1", "全部功能："));
  categories = std::make_unique<ComboBox>(Args(page0, {74, 10, 122, 22}, "组合框_功能选择"));
  subFeatureLabel = std::make_unique<Label>(Args(page0, {4, 44, 70, 20}, "标签2", "细分功能："));
  subFeatures = std::make_unique<ComboBox>(Args(page0, {74, 40, 122, 22}, "组合框_详功能选择"));
  searchLabel = std::make_unique<Label>(Args(page0, {4, 74, 70, 20}, "标签3", "搜索功能："));
  searchBox = std::make_unique<EditBox>(ArgsOf<EditBox::Args>(page0, {74, 70, 94, 22}, "编辑框_搜索功能"));
  searchButton = std::make_unique<Button>(ArgsOf<Button::Args>(page0, {168, 70, 28, 22}, "按钮_搜索功能", "←┘"));
  auto featureArgs = ArgsOf<ReportList::Args>(page0, {0, 100, 200, 290}, "列表_功能列表");
  featureArgs.columns = {{Utf8ToGbk("功能 ━ 双击修改/右键收藏"), 180}};
  featureList = std::make_unique<ReportList>(featureArgs);

  FavouritesPageArgs pageArgs;
  pageArgs.window = hwnd_;
  pageArgs.page = page1;
  pageArgs.dpi = design_.Dpi();
  pageArgs.args = [this](HWND parent, DesignRect rect, const char* name, const char* text) {
    return Args(parent, rect, name, text);
  };
  pageArgs.favouritesPath = options.favouritesPath;
  pageArgs.post = [this](const char* name, std::function<void()> task) { tasks.Post(name, std::move(task)); };
  favouritesPage = std::make_unique<FavouritesPage>(std::move(pageArgs));

  const char* const toolNames[3][2] = {{"按钮_汉字转U码", "Unicode转码"}, {"按钮_自定义修改", "自定义修改"},
                                       {"按钮_代码查看器", "代码查看器"}};
  for (int i = 0; i < 3; ++i) {
    toolButtons[i] =
        std::make_unique<Button>(ArgsOf<Button::Args>(page2, {30, 10 + 40 * i, 140, 30}, toolNames[i][0], toolNames[i][1]));
  }

  ControlArgs statusArgs =
      Args(hwnd_, {60, 390, 200, 90}, "标签_提示标签",
           "提示：已就绪。\r\n1.修改前请仔细阅读修改提示\r\n2.用CE请选 Varneth3内嵌 进程\r\n3.有漏洞 意见 建议 欢迎加群反馈");
  // The label must not paint over 按钮_全部修改, which lies on its blank last lines.
  statusArgs.style = WS_CLIPSIBLINGS;
  statusLabel = std::make_unique<Label>(statusArgs);
  // 按钮_全部修改 of the favourites page lies on the label's blank fifth line, above it.
  SetWindowPos(ControlNamed("按钮_全部修改"), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Made before the restore list, which lies below it: Tab reaches the controls in the order
  // they are made.
  auto restoreArgs = ArgsOf<ReportList::Args>(hwnd_, {60, 480, 200, 110}, "列表_还原列表");
  restoreArgs.columns = {{Utf8ToGbk("双击还原"), 180}, {Utf8ToGbk("列表信息"), 0}};
  restoreList = std::make_unique<ReportList>(restoreArgs);
  // The pages reach down to the window's bottom; the label and the restore list lie on them.
  SetWindowPos(pages->Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  buttonBar = std::make_unique<Panel>(Args(hwnd_, {260, 0, 40, 590}, "外形框"));
  struct ClientButton {
    const char* name;
    const char* caption;
    int top, height;
  };
  const ClientButton clientButtonTable[] = {
      {"按钮_刷新", "刷新", 10, 30},           {"按钮_清理白屏", "清理\r\n白屏", 50, 40},
      {"按钮_静音", "静音", 100, 20},          {"按钮_静音取消", "开音", 121, 20},
      {"按钮_游戏脱离", "游戏\r\n脱离", 440, 40}, {"按钮_游戏嵌入", "游戏\r\n嵌入", 490, 40},
      {"按钮_崩溃修复", "崩溃\r\n修复", 540, 40},
  };
  for (const ClientButton& b : clientButtonTable) {
    clientButtons.push_back(
        std::make_unique<Button>(ArgsOf<Button::Args>(buttonBar->Handle(), {1, b.top, 38, b.height}, b.name, b.caption)));
  }

  for (const Text& name : CategoryNames()) categories->Add(name);
  categories->Select(0);
  pageButtons[0]->SetSelected(true);
  PutCueText();
}

void MainWindow::Impl::CreateCore() {
  host = std::make_unique<ClientHost>(hwnd_, options.clientPath, options.embedPath, kShapeRight, design_.Dpi());
  host->SetWindowSearchLimitMs(options.clientWindowSearchMs);
  modifier = std::make_unique<MainModifier>(*this, Program().memoryEngine, [this] { return host->TargetProcess(); });
  SetMainModifier(modifier.get());
  host->showStatus = [this](const Text& text) { modifier->ShowStatus(-1, text); };
  FeatureListHooks listHooks;
  listHooks.showStatus = [this](const Text& text, int revertAfterMs) {
    modifier->ShowStatus(revertAfterMs, text, ReadyText());
  };
  listHooks.popupFavouriteMenu = [this] {
    if (PopupMenuAtCursor(hwnd_, {Utf8ToGbk("收藏")}) == 0) AddFavouriteOfSelection();
  };
  featureModel = std::make_unique<FeatureListModel>(*featureList, Program().catalogueRows, listHooks);

  favouritesPage->Attach(*modifier, [this] { return host->TargetProcess(); });

  runs = std::make_unique<CatalogueRuns>(
      Program().catalogueRows, [this](CatalogueRuns::Task task) { tasks.Post("catalogue run finished", std::move(task)); },
      [this] { RefillFromCatalogue(); });
}

void MainWindow::Impl::WireEvents() {
  for (int i = 0; i < 3; ++i) pageButtons[i]->onClick = [this, i] { ShowPage(i); };
  categories->onSelectionChanged = [this] { OnCategoryChanged(); };
  subFeatures->onSelectionChanged = [this] { OnSubFeatureChanged(); };
  searchBox->onFocus = [this] {
    if (searchBox->GetText() == CueText()) {
      searchBox->SetTextColour(RGB(0, 0, 0));
      searchBox->SetText("");
    }
  };
  searchBox->onBlur = [this] {
    if (TrimSearchKeyword(searchBox->GetText()).empty()) PutCueText();
  };
  searchBox->onEnter = [this] { featureModel->SearchFeatures(searchBox->GetText()); };
  searchButton->onClick = [this] { featureModel->SearchFeatures(searchBox->GetText()); };

  // The list moves its selection before it scrolls to it: the count row is judged once the
  // list has finished its own move.
  featureList->onCurrentItemChanged = [this] {
    tasks.Post("feature list current item", [this] { featureModel->OnCurrentItemChanged(); });
  };
  featureList->onClick = [this] { featureModel->OnItemClicked(); };
  featureList->onRightClick = [this] { featureModel->OnItemRightClicked(); };
  featureList->onWheel = [this](int distance) { featureModel->OnMouseWheel(distance); };
  featureList->onDoubleClick = [this] {
    const int selected = featureList->SelectedIndex();
    const int value = selected >= 0 ? featureList->ItemData(selected) : 0;
    modifier->OnFeatureListDoubleClick(selected, featureList->ItemCount(), value, featureModel->ActiveRows());
  };

  restoreList->onDoubleClick = [this] { modifier->OnRestoreListDoubleClick(); };

  toolButtons[0]->onClick = [this] { OpenTool(unicodeWindow); };
  toolButtons[1]->onClick = [this] { OpenTool(customWindow, Program().memoryEngine, TargetSource([this] { return host->TargetProcess(); })); };
  toolButtons[2]->onClick = [this] { OpenTool(codeViewer); };

  clientButtons[0]->onClick = [this] {
    host->OnRefreshClick();
    ClientReloaded();
  };
  clientButtons[1]->onClick = [this] {
    host->OnClearWhiteScreenClick();
    ClientReloaded();
  };
  clientButtons[2]->onClick = [this] { host->OnMuteClick(); };
  clientButtons[3]->onClick = [this] { host->OnUnmuteClick(); };
  clientButtons[4]->onClick = [this] { host->OnDetachClick(); };
  clientButtons[5]->onClick = [this] { host->OnEmbedClick(); };
  clientButtons[6]->onClick = [this] {
    host->RepairClient();
    ClientReloaded();
  };
}

void MainWindow::Impl::RunCreationSequence(StartedClient client) {
  const Text title = Utf8ToGbk("Varneth3Quelmar ─ ") + ProgramVersionText(options.versionSource) + Utf8ToGbk(" 版");
  SetWindowTextW(hwnd_, ToWide(title).c_str());
  creationSteps.push_back("title");
  EnsureFavouritesFile(options.favouritesPath);
  creationSteps.push_back("favourites file");
  // Connects the channel, waits for the client's window (handling messages), embeds it and
  // widens this window.
  host->HostAtCreation(std::move(client));
  creationSteps.push_back("client hosted");
  favouritesPage->StartLoad();
  SetTimer(hwnd_, kLateWindowTimerId, kLateWindowTimerMs, nullptr);
  creationSteps.push_back("favourites loading");
  InstallSubclassedListProc(featureList->Handle());
  InstallSubclassedListProc(restoreList->Handle());
  creationSteps.push_back("list headers locked");
  OnCategoryChanged();
  creationSteps.push_back("category handler");
}

void MainWindow::Impl::ShowPage(int page) {
  for (auto& button : pageButtons) button->SetSelected(false);
  pageButtons[page]->SetSelected(true);
  pages->ShowPage(page);
  favouritesPage->Shown(page == 1);
}

void MainWindow::Impl::PutCueText() {
  searchBox->SetTextColour(kCueColour);
  searchBox->SetText(CueText());
}

void MainWindow::Impl::OnCategoryChanged() {
  CarryOut(::OnCategoryChanged(categories->Count(), categories->SelectedText()));
}

void MainWindow::Impl::OnSubFeatureChanged() {
  CarryOut(::OnSubFeatureChanged(subFeatures->Count(), categories->SelectedText(), subFeatures->SelectedText(),
                                 subFeatures->SelectedIndex()));
}

void MainWindow::Impl::CarryOut(const SelectionResponse& response) {
  if (response.resetSearch) {
    PutCueText();
    runs->StopGenerators();
    const bool hitsShown = !featureModel->SearchResultRows().empty();
    featureModel->DiscardSearchResults();
    // The list must not go on showing hits that ActiveRows no longer holds.
    if (hitsShown) featureModel->FillFeatureList(true, Program().catalogueRows);
  }
  if (response.refillSubFeatures) {
    subFeatures->Clear();
    for (const Text& entry : response.subFeatures) subFeatures->Add(entry);
    subFeatures->Select(0);
  }
  if (response.start) runs->Start(*response.start);
}

void MainWindow::Impl::RefillFromCatalogue() {
  // A search made while the run was going searched the rows it replaces. The search box
  // keeps what the user may be typing: the cue text came back when the entry was chosen.
  featureModel->DiscardSearchResults();
  featureModel->FillFeatureList(true, Program().catalogueRows);
}

void MainWindow::Impl::AddFavouriteOfSelection() {
  if (std::optional<FeatureRow> row = featureModel->SelectedRow()) favouritesPage->AddFavourite(*row);
}

void MainWindow::Impl::ClientReloaded() { favouritesPage->ClientReloaded(); }

template <typename W, typename... Extra>
void MainWindow::Impl::OpenTool(std::unique_ptr<W>& window, Extra&&... extra) {
  if (window) {
    // A close that waits for the window's scan to end is called off: the user wants it.
    if constexpr (requires { window->CancelPendingClose(); }) window->CancelPendingClose();
    // A second click brings the open window to the front.
    ShowWindow(window->Handle(), SW_SHOWNORMAL);
    SetForegroundWindow(window->Handle());
    BringWindowToTop(window->Handle());
    return;
  }
  window = std::make_unique<W>(
      design_.Dpi(), [this, &window] { tasks.Post("tool window closed", [&window] { window.reset(); }); },
      std::forward<Extra>(extra)...);
}

void MainWindow::Impl::CloseQuery() {
  const std::wstring question = ToWide(Utf8ToGbk("您是否要关闭Quelmar？"));
  const std::wstring title = ToWide(Utf8ToGbk("信息："));
  if (MessageBoxW(nullptr, question.c_str(), title.c_str(), MB_YESNO | MB_TASKMODAL) == IDYES) {
    modifier->StopApplying();
    host->KillClient();
    if (options.endProgram) options.endProgram();
  }
  // The window itself never closes: it goes only with the program.
}

LRESULT MainWindow::Impl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreateControls();
      return 0;
    case WM_CLOSE:
      CloseQuery();
      return 0;
    case WM_HOTKEY:
      if (favouritesPage && favouritesPage->OnHotkey(static_cast<int>(wParam))) return 0;
      break;
    case WM_TIMER:
      if (favouritesPage && favouritesPage->OnTimer(wParam)) return 0;
      if (wParam == kLateWindowTimerId) {
        if (host) host->EmbedLateWindow();
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// ---- MainWindow ---------------------------------------------------------------------

MainWindow::MainWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MainWindow::~MainWindow() {
  Impl& w = *impl_;
  w.unicodeWindow.reset();
  w.codeViewer.reset();
  w.customWindow.reset();
  w.runs.reset();
  if (w.Handle()) KillTimer(w.Handle(), kLateWindowTimerId);
  // The page's store and kept favourites go before the modifier they use; its controls stay
  // until the window goes.
  w.favouritesPage.reset();
  if (TheMainModifier() == w.modifier.get()) SetMainModifier(nullptr);
  w.modifier.reset();
  w.featureModel.reset();
  w.host.reset();
  if (w.Handle() && IsWindow(w.Handle())) DestroyWindow(w.Handle());
}

MainWindow* MainWindow::Open(const MainWindowOptions& options, StartedClient client) {
  if (g_mainWindow) return g_mainWindow;
  auto impl = std::make_unique<Impl>(options);
  Impl* w = impl.get();
  if (!w->CreateTopLevelWindow(kClassName, Utf8ToGbk("Varneth3Quelmar"), kDesignWidth, kDesignHeight)) return nullptr;
  g_mainWindow = new MainWindow(std::move(impl));
  w->CreateCore();
  w->WireEvents();
  w->Show();
  w->RunCreationSequence(std::move(client));
  return g_mainWindow;
}

MainWindow* MainWindow::Current() { return g_mainWindow; }

void MainWindow::Destroy() {
  delete g_mainWindow;
  g_mainWindow = nullptr;
}

HWND MainWindow::Handle() const { return impl_->Handle(); }

void MainWindow::EndClient() {
  impl_->modifier->StopApplying();
  impl_->host->KillClient();
}
HWND MainWindow::ControlNamed(const char* utf8Name) const { return impl_->ControlNamed(utf8Name); }

const std::vector<std::string>& MainWindow::CreationSteps() const { return impl_->creationSteps; }
MainModifier& MainWindow::Modifier() { return *impl_->modifier; }
FeatureListModel& MainWindow::FeatureList() { return *impl_->featureModel; }
FavouritesStore& MainWindow::Favourites() { return impl_->favouritesPage->Store(); }
CatalogueRuns& MainWindow::Runs() { return *impl_->runs; }
const KeptFavourites& MainWindow::Kept() const { return impl_->favouritesPage->Kept(); }
FavouritesPage& MainWindow::Page() { return *impl_->favouritesPage; }
ClientHost& MainWindow::Host() { return *impl_->host; }
UnicodeWindow* MainWindow::Converter() const { return impl_->unicodeWindow.get(); }
CodeViewerWindow* MainWindow::Viewer() const { return impl_->codeViewer.get(); }
::CustomWindow* MainWindow::Custom() const { return impl_->customWindow.get(); }

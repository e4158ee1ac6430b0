// Embedding, commands and crash repair against the demo client: real processes, real
// windows of two processes, real sockets on port 727 (inside the tests' private network
// namespace).
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "client/client_record.h"
#include "app/program_state.h"
#include "support/win32_text.h"
#include "client/client_host_win32.h"
#include "client/discovery_win32.h"
#include "engine/feature_application.h"
#include "engine/in_memory_view.h"
#include "tests/client/client_fixture_win32.h"
#include "tests/gbk_literal.h"

namespace {

uint32_t StyleOf(HWND window) { return static_cast<uint32_t>(GetWindowLongW(window, GWL_STYLE)); }

// Handles messages until the condition holds, for at most two seconds.
void WaitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 40 && !condition(); ++i) PumpFor(50);
}

RECT RectOf(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// A demo client with a report, found and hosted by a ClientHost over a test host window.
class HostedClientTest : public ::testing::TestWithParam<EmbedPath> {
 protected:
  void SetUp() override {
    EndEveryDemoClient();
    InitGlobals();
    report_ = FreshTempFolder(L"qc_host") + L"\\report.txt";
  }
  void TearDown() override {
    SetMainModifier(nullptr);
    hosting_.reset();
    client_.reset();
    EndEveryDemoClient();
  }
  // Starts the demo client and discovers it; the client's window once discovered.
  HWND StartAndDiscover() {
    client_ = std::make_unique<DemoClientProcess>(DemoClientPath(), std::vector<std::wstring>{L"--report", report_});
    if (!client_->Started()) return nullptr;
    WaitForDemoReport(report_, [](const DemoReport& r) { return r.Pid() != 0; });
    hosting_->DiscoverClient(client_->Handover());
    return hosting_->ClientWindow();
  }
  void MakeHost(EmbedPath path) {
    hosting_ = std::make_unique<ClientHost>(host_.Handle(), FromWide(DemoClientPath()), path);
  }
  DemoReport ReportWhere(const std::function<bool(const DemoReport&)>& ready) {
    return WaitForDemoReport(report_, ready);
  }

  // The embedded state, on either path.
  void ExpectEmbedded(HWND child, uint32_t originalStyle, EmbedPath path) {
    EXPECT_EQ(GetPropW(child, kOldParentProperty), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropW(child, kOldStyleProperty)), originalStyle);
    const POINT origin = host_.ClientOrigin();
    const RECT rect = RectOf(child);
    EXPECT_EQ(rect.left - origin.x, 300);
    EXPECT_EQ(rect.top - origin.y, 0);
    EXPECT_EQ(rect.right - rect.left, 940);
    EXPECT_EQ(rect.bottom - rect.top, 590);
    if (path == EmbedPath::Reparent) {
      EXPECT_EQ(GetParent(child), host_.Handle());
      EXPECT_EQ(StyleOf(child), (originalStyle & ~WS_POPUP) | WS_CHILD);
    } else {
      EXPECT_EQ(GetAncestor(child, GA_PARENT), GetDesktopWindow());
      EXPECT_EQ(GetWindow(child, GW_OWNER), host_.Handle());
      EXPECT_EQ(StyleOf(child), (originalStyle & ~(WS_CHILD | WS_CAPTION | WS_THICKFRAME)) | WS_POPUP);
      EXPECT_TRUE(IsWindowVisible(child));
    }
  }
  void ExpectDetached(HWND child, uint32_t originalStyle) {
    EXPECT_EQ(GetPropW(child, kOldStyleProperty), nullptr);
    EXPECT_EQ(GetPropW(child, kOldParentProperty), nullptr);
    EXPECT_EQ(StyleOf(child), originalStyle);
    EXPECT_EQ(GetAncestor(child, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(GetWindow(child, GW_OWNER), nullptr);
    const WindowPlace centred = DetachedPlace(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    const RECT rect = RectOf(child);
    EXPECT_EQ(rect.left, centred.x);
    EXPECT_EQ(rect.top, centred.y);
    EXPECT_EQ(rect.right - rect.left, 940);
    EXPECT_EQ(rect.bottom - rect.top, 630);
  }

  std::wstring report_;
  HostWindow host_;
  std::unique_ptr<DemoClientProcess> client_;
  std::unique_ptr<ClientHost> hosting_;
};

// At 120 DPI the embedded client is 1175 × 738 design-scaled pixels; detached, it keeps that
// scale (1175 × 788) instead of dropping to the 96-DPI size, centred as at 96 DPI. (144 DPI
// would be larger than the test screen, which caps a window's size.)
TEST_P(HostedClientTest, TheDetachedClientKeepsTheDesignScaleOfTheEmbeddedOne) {
  hosting_ = std::make_unique<ClientHost>(host_.Handle(), FromWide(DemoClientPath()), GetParam(), kShapeRight, 120);
  const HWND child = StartAndDiscover();
  ASSERT_NE(child, nullptr);
  hosting_->HostAtCreation(client_->Handover());
  RECT rect = RectOf(child);
  EXPECT_EQ(rect.right - rect.left, 1175);
  EXPECT_EQ(rect.bottom - rect.top, 738);
  hosting_->OnDetachClick();
  const WindowPlace centred = DetachedPlace(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 1175, 788);
  rect = RectOf(child);
  EXPECT_EQ(rect.left, centred.x);
  EXPECT_EQ(rect.top, centred.y);
  EXPECT_EQ(rect.right - rect.left, 1175);
  EXPECT_EQ(rect.bottom - rect.top, 788);
}

TEST_P(HostedClientTest, EmbedDetachEmbedKeepsPropertiesStyleAndGeometry) {
  const EmbedPath path = GetParam();
  MakeHost(path);
  const HWND child = StartAndDiscover();
  ASSERT_NE(child, nullptr);
  const uint32_t original = StyleOf(child);
  ASSERT_TRUE(original & WS_CAPTION);
  ASSERT_FALSE(original & WS_CHILD);

  hosting_->HostAtCreation(client_->Handover());  // no one listens yet on this path of the test: no channel needed
  ExpectEmbedded(child, original, path);
  EXPECT_EQ(host_.Width(), 300 + 946);
  EXPECT_TRUE(hosting_->Embedded());

  hosting_->OnDetachClick();
  ExpectDetached(child, original);
  EXPECT_EQ(host_.Width(), 302);
  EXPECT_FALSE(hosting_->Embedded());
  // a second detach in a row is ignored: it would write the missing properties' zeros
  hosting_->OnDetachClick();
  ExpectDetached(child, original);

  hosting_->OnEmbedClick();
  ExpectEmbedded(child, original, path);
  EXPECT_EQ(host_.Width(), 300 + 942);
  // an embed while embedded is ignored: the recorded state stays the top-level one
  hosting_->OnEmbedClick();
  ExpectEmbedded(child, original, path);
}

TEST_P(HostedClientTest, ThePopupFollowsTheHostWhenItMovesResizesMinimisesAndIsRestored) {
  if (GetParam() != EmbedPath::OwnedPopup) GTEST_SKIP() << "a child window moves with its parent by itself";
  MakeHost(EmbedPath::OwnedPopup);
  const HWND child = StartAndDiscover();
  ASSERT_NE(child, nullptr);
  const uint32_t original = StyleOf(child);
  hosting_->HostAtCreation(client_->Handover());
  ExpectEmbedded(child, original, EmbedPath::OwnedPopup);

  MoveWindow(host_.Handle(), 7, 11, 1242, 640, TRUE);
  PumpFor(100);
  ExpectEmbedded(child, original, EmbedPath::OwnedPopup);

  ShowWindow(host_.Handle(), SW_MINIMIZE);
  WaitUntil([&] { return !IsWindowVisible(child); });
  EXPECT_TRUE(IsIconic(host_.Handle()));
  EXPECT_FALSE(IsWindowVisible(child));
  ShowWindow(host_.Handle(), SW_RESTORE);
  WaitUntil([&] { return IsWindowVisible(child) != FALSE; });
  ExpectEmbedded(child, original, EmbedPath::OwnedPopup);

  // Once detached, the host's moves no longer touch it.
  hosting_->OnDetachClick();
  const RECT detached = RectOf(child);
  MoveWindow(host_.Handle(), 50, 60, 302, 640, TRUE);
  // The client has handled whatever reached its window before it began this report.
  ASSERT_TRUE(DemoReportBegunAfterNow(report_).complete) << "no report begun after the move";
  const RECT after = RectOf(child);
  EXPECT_EQ(after.left, detached.left);
  EXPECT_EQ(after.top, detached.top);
}

TEST_P(HostedClientTest, AWindowThatIsAlreadyAChildKeepsItsStyleWordUntouched) {
  if (GetParam() != EmbedPath::Reparent) GTEST_SKIP() << "the popup path always changes the style";
  // A child window of the test's own, in another parent: WS_CHILD without WS_POPUP.
  HostWindow otherParent;
  const HWND child = CreateWindowExW(0, L"STATIC", L"child", WS_CHILD | WS_VISIBLE | WS_BORDER, 5, 5, 50, 50,
                                     otherParent.Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(child, nullptr);
  const uint32_t style = StyleOf(child);
  EmbedWindow(host_.Handle(), child, 300, 0, 940, 590, EmbedPath::Reparent);
  EXPECT_EQ(StyleOf(child), style);
  EXPECT_EQ(GetPropW(child, kOldParentProperty), otherParent.Handle());
  EXPECT_EQ(GetParent(child), host_.Handle());
  // undoing puts it back into its former parent; the size not given stays
  EmbedWindow(nullptr, child, 1, 2, std::nullopt, std::nullopt, EmbedPath::Reparent);
  EXPECT_EQ(GetParent(child), otherParent.Handle());
  RECT rect{};
  GetWindowRect(child, &rect);
  EXPECT_EQ(rect.right - rect.left, 940);
  EXPECT_EQ(rect.bottom - rect.top, 590);
  DestroyWindow(child);
}

// At another design scale the client takes the scaled rectangle, edge by edge as the main
// window's controls are scaled, and the host the scaled widths (capped, as the system caps
// any window, at the widest it can be dragged to).
TEST_P(HostedClientTest, TheEmbeddedPlaceAndTheWidthsFollowTheDesignScale) {
  hosting_ = std::make_unique<ClientHost>(host_.Handle(), FromWide(DemoClientPath()), GetParam(), kShapeRight, 120);
  const HWND child = StartAndDiscover();
  ASSERT_NE(child, nullptr);
  const auto widthFor = [](int scaled) { return std::min(scaled, GetSystemMetrics(SM_CXMAXTRACK)); };
  const auto expectScaledPlace = [&] {
    const POINT origin = host_.ClientOrigin();
    const RECT rect = RectOf(child);
    EXPECT_EQ(rect.left - origin.x, 375);
    EXPECT_EQ(rect.top - origin.y, 0);
    EXPECT_EQ(rect.right - rect.left, 1175);
    EXPECT_EQ(rect.bottom - rect.top, 738);
  };
  hosting_->HostAtCreation(client_->Handover());
  expectScaledPlace();
  EXPECT_EQ(host_.Width(), widthFor(1558));
  hosting_->OnDetachClick();
  EXPECT_EQ(host_.Width(), widthFor(378));
  hosting_->OnEmbedClick();
  expectScaledPlace();
  EXPECT_EQ(host_.Width(), widthFor(1553));
}

// Whether `upper` comes before `lower` in the z-order of the top-level windows.
bool StackedAbove(HWND upper, HWND lower) {
  for (HWND next = GetWindow(upper, GW_HWNDNEXT); next; next = GetWindow(next, GW_HWNDNEXT)) {
    if (next == lower) return true;
  }
  return false;
}

// The screen's own pixel at the middle of the popup's lower half, where the demo client
// draws only its background: under Wine the screen DC reads the X screen, so this is what
// a person sees there.
bool DemoBackgroundSeenOn(HWND popup) {
  const RECT rect = RectOf(popup);
  HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, (rect.left + rect.right) / 2, rect.top + (rect.bottom - rect.top) * 3 / 4);
  ReleaseDC(nullptr, screen);
  return colour == RGB(24, 34, 52);
}

// A host shown after the client (as the main window is) gets the popup above it, in the
// z-order and on the screen, and keeps it there when the focus moves into the host, which
// under Wine raises the host's X window.
TEST_P(HostedClientTest, ThePopupStaysSeenOverAHostShownAfterItThatTakesTheFocus) {
  if (GetParam() != EmbedPath::OwnedPopup) GTEST_SKIP() << "a child window is drawn inside its parent";
  MakeHost(EmbedPath::OwnedPopup);
  const HWND child = StartAndDiscover();
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(IsWindowVisible(child));
  HostWindow later;
  ASSERT_TRUE(StackedAbove(later.Handle(), child));
  ClientHost hosting(later.Handle(), FromWide(DemoClientPath()), EmbedPath::OwnedPopup);
  hosting.DiscoverClient(client_->Handover());
  ASSERT_EQ(hosting.ClientWindow(), child);
  hosting.HostAtCreation(client_->Handover());
  WaitUntil([&] { return DemoBackgroundSeenOn(child); });
  EXPECT_TRUE(StackedAbove(child, later.Handle()));
  EXPECT_TRUE(DemoBackgroundSeenOn(child));

  const HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 24,
                                    later.Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  for (HWND focus : {edit, later.Handle(), edit}) {
    SetFocus(focus);
    PumpFor(300);
    WaitUntil([&] { return StackedAbove(child, later.Handle()) && DemoBackgroundSeenOn(child); });
    EXPECT_TRUE(StackedAbove(child, later.Handle()));
    EXPECT_TRUE(DemoBackgroundSeenOn(child));
  }
  DestroyWindow(edit);
}

struct ButtonCase {
  const char* what;
  void (ClientHost::*click)();
  const char* hex;      // the bytes the client receives
  const char* command;  // as the client logs it, UTF-8
};

TEST_P(HostedClientTest, EachButtonSendsItsExactBytes) {
  MakeHost(GetParam());
  ASSERT_NE(StartAndDiscover(), nullptr);
  hosting_->HostAtCreation(client_->Handover());
  ReportWhere([](const DemoReport& r) { return r.fields.count("connections") && r.fields.at("connections") == "1"; });

  hosting_->OnMuteClick();
  hosting_->OnMuteClick();
  DemoReport report = ReportWhere([](const DemoReport& r) { return r.commands.size() == 2; });
  EXPECT_EQ(report.fields["stream"], "BE B2 D2 F4 BE B2 D2 F4");
  EXPECT_EQ(report.fields["muted"], "1");

  const ButtonCase cases[] = {
      {"unmute", &ClientHost::OnUnmuteClick, "BF AA D2 F4", "开音"},
      {"clear white screen", &ClientHost::OnClearWhiteScreenClick, "C7 E5 C0 ED B0 D7 C6 C1", "清理白屏"},
      {"refresh", &ClientHost::OnRefreshClick, "CB A2 D0 C2", "刷新"},
      {"detach", &ClientHost::OnDetachClick, "D3 CE CF B7 CD D1 C0 EB", "游戏脱离"},
      {"embed", &ClientHost::OnEmbedClick, "D3 CE CF B7 C7 B6 C8 EB", "游戏嵌入"},
  };
  std::string stream = report.fields["stream"];
  size_t commands = 2;
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.what);
    (hosting_.get()->*c.click)();
    ++commands;
    stream += std::string(" ") + c.hex;
    report = ReportWhere([&](const DemoReport& r) { return r.commands.size() == commands; });
    EXPECT_EQ(report.fields["stream"], stream);
    ASSERT_EQ(report.commands.size(), commands);
    EXPECT_EQ(report.commands.back(), c.command);
  }
  EXPECT_EQ(report.fields["muted"], "0");
  EXPECT_EQ(report.fields["repaints"], "1");
  EXPECT_EQ(report.fields["refreshes"], "1");
  EXPECT_EQ(report.fields["embedded_notice"], "1");
  // ignored clicks send nothing
  hosting_->OnEmbedClick();
  hosting_->OnMuteClick();
  ReportWhere([&](const DemoReport& r) { return r.commands.size() >= commands + 1; });
  report = DemoReportBegunAfterNow(report_);
  ASSERT_TRUE(report.complete) << "no report begun after the clicks";
  EXPECT_EQ(report.commands.back(), "静音");
  EXPECT_EQ(report.commands.size(), commands + 1);
  EXPECT_EQ(report.fields["stream"], stream + " BE B2 D2 F4");
}

// Applies a text feature to the client through the main window's logic, so there is a
// restore row to discard.
struct Modifier {
  InMemoryModificationView view;
  ProcessMemory engine;
  MainModifier main{view, engine, [] { return IdentifyProcess(static_cast<uint32_t>(TheClientRecord().targetProcessId)); }};
  Modifier() { SetMainModifier(&main); }
  ~Modifier() { SetMainModifier(nullptr); }
  void ApplyShopRow() {
    FeatureRow row;
    row.功能名称 = G("神秘商店买天殇");
    row.类型 = G("文本型");
    row.Search(1) = "wpxt";
    row.Replace(1) = "xlts";
    main.SetApplyBusy(true);
    main.ApplyFeature(1, {row});
  }
};

TEST_P(HostedClientTest, WithNoClientListeningEveryButtonStillDoesItsFurtherAction) {
  MakeHost(GetParam());
  EXPECT_FALSE(hosting_->Channel().ConnectClientChannel());  // nothing listens yet
  const HWND child = StartAndDiscover();
  ASSERT_NE(child, nullptr);
  const uint32_t original = StyleOf(child);
  hosting_->OnEmbedClick();  // embeds although nothing could be sent
  ExpectEmbedded(child, original, GetParam());
  Modifier modifier;
  modifier.ApplyShopRow();
  ASSERT_EQ(modifier.view.RestoreRows().size(), 1u);
  EXPECT_EQ(ReportWhere([](const DemoReport& r) { return r.Value("mystery_shop_1") == "xlts"; }).Value("mystery_shop_1"),
            "xlts");

  hosting_->OnMuteClick();
  hosting_->OnUnmuteClick();
  hosting_->OnClearWhiteScreenClick();
  hosting_->OnRefreshClick();
  EXPECT_TRUE(modifier.view.RestoreRows().empty());
  EXPECT_TRUE(modifier.main.Restores().Rows().empty());
  hosting_->OnDetachClick();
  ExpectDetached(child, original);
  EXPECT_EQ(host_.Width(), 302);
  hosting_->OnEmbedClick();
  ExpectEmbedded(child, original, GetParam());
  EXPECT_EQ(host_.Width(), 1242);

  // a report the client began after the last click, so that a late command would show
  const DemoReport report = DemoReportBegunAfterNow(report_);
  ASSERT_TRUE(report.complete) << "no report begun after the clicks";
  EXPECT_EQ(report.fields.at("connections"), "0");
  EXPECT_EQ(report.fields.at("stream"), "");
  EXPECT_TRUE(report.commands.empty());
  EXPECT_EQ(report.Value("mystery_shop_1"), "xlts");  // no 刷新 reached the client
}

TEST_P(HostedClientTest, CrashRepairKillsRestartsReconnectsReembedsAndDiscards) {
  MakeHost(GetParam());
  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", report_.c_str());
  StartedClient started = StartClient(FromWide(DemoClientPath()));
  ASSERT_TRUE(started);
  hosting_->HostAtCreation(std::move(started));
  const DemoReport before = ReportWhere([](const DemoReport& r) { return r.fields.count("connections") && r.fields.at("connections") == "1"; });
  const uint32_t oldPid = before.Pid();
  ASSERT_EQ(static_cast<uint32_t>(TheClientRecord().targetProcessId), oldPid);
  UniqueHandle oldProcess(OpenProcess(SYNCHRONIZE, FALSE, oldPid));
  hosting_->OnDetachClick();  // repair embeds even a detached client
  Modifier modifier;
  modifier.ApplyShopRow();
  ASSERT_EQ(modifier.view.RestoreRows().size(), 1u);

  // A second click while the repair runs arrives inside its waits and is ignored.
  int secondClick = -1;
  host_.PostTask([&] { secondClick = hosting_->RepairClient() ? 1 : 0; });
  EXPECT_TRUE(hosting_->RepairClient());
  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", nullptr);
  EXPECT_EQ(secondClick, 0);
  EXPECT_FALSE(hosting_->Repairing());
  EXPECT_EQ(WaitForSingleObject(oldProcess.get(), 0), WAIT_OBJECT_0);

  const DemoReport after = ReportWhere([&](const DemoReport& r) { return r.Pid() != oldPid && r.Pid() != 0; });
  ASSERT_NE(after.Pid(), oldPid);
  EXPECT_EQ(static_cast<uint32_t>(TheClientRecord().targetProcessId), after.Pid());
  EXPECT_EQ(hosting_->ClientWindow(), after.Window());
  EXPECT_EQ(after.Value("mystery_shop_1"), "wpxt");  // a new game, unmodified
  // the new window's recorded style is its top-level one
  const uint32_t stored = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetPropW(hosting_->ClientWindow(), kOldStyleProperty)));
  EXPECT_TRUE(stored & WS_CAPTION);
  EXPECT_FALSE(stored & WS_CHILD);
  ExpectEmbedded(hosting_->ClientWindow(), stored, GetParam());
  EXPECT_EQ(host_.Width(), 1242);
  EXPECT_TRUE(hosting_->Embedded());
  EXPECT_TRUE(modifier.view.RestoreRows().empty());
  EXPECT_TRUE(modifier.main.Restores().Rows().empty());
  // reconnected: the new client hears the next command
  hosting_->OnMuteClick();
  const DemoReport heard = ReportWhere([](const DemoReport& r) { return r.commands.size() == 1; });
  EXPECT_EQ(heard.fields.at("connections"), "1");
  EXPECT_EQ(heard.fields.at("stream"), "BE B2 D2 F4");
}

TEST_P(HostedClientTest, RepairWithNoClientRunningStartsOne) {
  MakeHost(GetParam());
  ASSERT_EQ(FindProcessByName(ClientExeName(), false), 0u);
  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", report_.c_str());
  EXPECT_TRUE(hosting_->RepairClient());
  SetEnvironmentVariableW(L"QUELMAR_DEMO_REPORT", nullptr);
  const DemoReport report = ReportWhere([](const DemoReport& r) { return r.Pid() != 0; });
  EXPECT_EQ(static_cast<uint32_t>(TheClientRecord().targetProcessId), report.Pid());
  ASSERT_EQ(hosting_->ClientWindow(), report.Window());
  ASSERT_NE(hosting_->ClientWindow(), nullptr);
  EXPECT_EQ(report.fields.at("startup_show"), std::to_string(SW_HIDE));
  EXPECT_TRUE(hosting_->Embedded());
  EXPECT_EQ(GetPropW(hosting_->ClientWindow(), kOldParentProperty), nullptr);
  EXPECT_NE(GetPropW(hosting_->ClientWindow(), kOldStyleProperty), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, HostedClientTest, ::testing::Values(EmbedPath::Reparent, EmbedPath::OwnedPopup),
                         [](const auto& info) {
                           return std::string(info.param == EmbedPath::Reparent ? "SetParent" : "WinePopup");
                         });

TEST(EmbedPath, UnderWineThePopupPathIsTheDefault) {
  // Wine's loader passes WINELOADER on to the programs it runs.
  if (std::getenv("WINELOADER")) {
    EXPECT_TRUE(RunningUnderWine());
  }
  EXPECT_EQ(DefaultEmbedPath(), RunningUnderWine() ? EmbedPath::OwnedPopup : EmbedPath::Reparent);
}

}  // namespace

// The real main window opened in this process over the real demo client, for the tests of
// the main window and of the windows it opens.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include "app/main_window_win32.h"
#include "app/program_state.h"
#include "app/unicode_window_win32.h"
#include "support/win32_text.h"
#include "catalogue/catalogue_runs.h"
#include "engine/feature_application.h"
#include "engine/message_pump.h"
#include "feature_list/feature_list_model.h"
#include "tests/app/app_fixture_win32.h"
#include "tests/beside_this_test_win32.h"
#include "tests/gbk_literal.h"

// Whether `status` says that `name` was restored at `places` places in all, at least
// `restoredAtLeast` of them put back and at least `leftAtLeast` left. The client's own passing
// copies of a value (a string it builds to draw or to report) are found and written as well,
// and may be freed or reused by the time of the restore, so how many are left can vary.
inline ::testing::AssertionResult IsRestoreOf(const Text& status, const Text& name, size_t places,
                                              size_t restoredAtLeast, size_t leftAtLeast) {
  for (size_t restored = restoredAtLeast; restored + leftAtLeast <= places; ++restored) {
    if (status == RestoredStatus(name, RestoreTally{WriteBackOutcome::Written, restored, places - restored})) {
      return ::testing::AssertionSuccess();
    }
  }
  return ::testing::AssertionFailure() << "the status is \"" << GbkToUtf8(status) << "\", not a restore of "
                                       << places << " places with at least " << restoredAtLeast << " put back and "
                                       << leftAtLeast << " left";
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGlobals();
    ASSERT_TRUE(client_.Started()) << "cannot start the demo client";
    favourites_ = FromWide(NewTempFolder(L"qapp_fav")) + "\\" + G("收藏的功能.edb");
    Open();
  }
  void TearDown() override {
    SetMessagePumpHook({});
    MainWindow::Destroy();
  }
  void Open() {
    MainWindowOptions options;
    options.favouritesPath = favourites_;
    options.clientPath = FromWide(ProgramBesideThisTest(Utf16ToUtf8(u"Varneth3内嵌")));
    options.dpi = 96;
    options.versionSource = ProgramBesideThisTest("Quelmar");
    options.endProgram = [this] { ++endCalls_; };
    options.embedPath = embedPath_;
    window_ = MainWindow::Open(options, client_.Handover());
    ASSERT_NE(window_, nullptr);
    WaitForCatalogue();
  }
  void Reopen() {
    MainWindow::Destroy();
    Open();
  }
  HWND Named(const char* name) const { return window_->ControlNamed(name); }
  HWND List() const { return Named("列表_功能列表"); }
  // Until the last catalogue run was published and shown.
  void WaitForCatalogue() {
    ASSERT_TRUE(PumpUntil([this] { return !window_->Runs().Busy() && ListItemCount(List()) > 0; }, 60000));
    Pump(100);
  }
  void Choose(int category, int entry = -1) {
    ChooseComboEntry(Named("组合框_功能选择"), category);
    if (entry >= 0) ChooseComboEntry(Named("组合框_详功能选择"), entry);
    WaitForCatalogue();
  }
  Text LastItem() const { return ListItemText(List(), ListItemCount(List()) - 1); }
  Text Status() const { return WindowText(Named("标签_提示标签")); }
  const std::vector<FeatureRow>& Active() { return window_->FeatureList().ActiveRows(); }
  void Search(const Text& text) {
    SetWindowTextGbk(Named("编辑框_搜索功能"), text);
    Key(Named("编辑框_搜索功能"), VK_RETURN);
    Pump(50);
  }

  // What the Unicode converter showed while it demonstrated itself: its example and the
  // example's conversion; `over` once it has cleared them again.
  struct Demonstration {
    Text example, conversion;
    bool over = false;
  };
  // Opens the converter with `open` and waits until its demonstration has run its course.
  // The demonstration waits handling messages: what the boxes show meanwhile is watched
  // from inside that wait, which a timer of this thread keeps waking.
  Demonstration OpenConverterThroughItsDemonstration(const std::function<void()>& open) {
    Demonstration seen;
    const auto watched = [this](const char* box) { return WindowText(window_->Converter()->ControlNamed(box)); };
    SetMessagePumpHook([&] {
      if (window_->Converter() && seen.example.empty()) {
        seen.example = watched("编辑框_原内容");
        seen.conversion = watched("编辑框_转换结果");
      }
      PumpThreadMessages();
    });
    const UINT_PTR waker = SetTimer(nullptr, 0, 20, nullptr);
    open();
    seen.over = PumpUntil([&] {
      return !seen.example.empty() && window_->Converter() && watched("编辑框_原内容").empty();
    }, 10000);
    KillTimer(nullptr, waker);
    SetMessagePumpHook({});
    return seen;
  }

  DemoClient client_;
  Text favourites_;
  MainWindow* window_ = nullptr;
  int endCalls_ = 0;
  EmbedPath embedPath_ = DefaultEmbedPath();
};


// The control wrappers on their own, in a window of this test.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/wingui/controls_win32.h"
#include "support/win32_text.h"
#include "tests/app/app_fixture_win32.h"

namespace {

// Enter in an edit box with an Enter handler runs the handler instead of reaching the box.
// Checked on a multi-line box, the kind that would take the key as a line break: a
// single-line box never holds one, so it could not show a key that got through.
TEST(EditBoxEnter, TheHandlerTakesTheKeyAndAMultiLineBoxGetsNoLineBreak) {
  HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(parent, nullptr);
  const Design design(96);
  const struct {
    const char* what;
    bool handler;
    const char* expected;
  } cases[] = {{"with an Enter handler", true, "ab"}, {"without one", false, "ab\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EditBox::Args args;
    args.parent = parent;
    args.design = &design;
    args.rect = {0, 0, 200, 100};
    args.multiLine = true;
    EditBox box(args);
    ASSERT_NE(box.Handle(), nullptr);
    int entered = 0;
    if (c.handler) box.onEnter = [&] { ++entered; };
    SetWindowTextW(box.Handle(), L"ab");
    SendMessageW(box.Handle(), EM_SETSEL, 2, 2);
    Key(box.Handle(), VK_RETURN);
    Pump(20);
    EXPECT_EQ(WindowText(box.Handle()), Text(c.expected));
    EXPECT_EQ(entered, c.handler ? 1 : 0);
  }
  DestroyWindow(parent);
}

}  // namespace

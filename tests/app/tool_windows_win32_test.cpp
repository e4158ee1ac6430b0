// The windows the tools page opens: the custom modification window against the demo
// client, the Unicode converter and the code viewer, each opened by its real button.
#include <windows.h>

#include "app/code_search.h"
#include "app/code_viewer_window_win32.h"
#include "app/unicode_window_win32.h"
#include "engine/custom_modification.h"
#include "app/custom_window_win32.h"
#include "support/unicode_hex.h"
#include "tests/app/main_window_fixture_win32.h"

namespace {

class ToolWindowsTest : public MainWindowTest {
 protected:
  void OpenTool(const char* button) {
    ClickButton(Named("按钮_常用工具"));
    ClickButton(Named(button));
    Pump(100);
  }
  static bool TopMost(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
  static int WindowsTitled(const char* title) {
    int count = 0;
    HWND found = nullptr;
    while ((found = FindWindowExW(nullptr, found, nullptr, ToWide(G(title)).c_str())) != nullptr) {
      DWORD owner = 0;
      GetWindowThreadProcessId(found, &owner);
      if (owner == GetCurrentProcessId() && IsWindowVisible(found)) ++count;
    }
    return count;
  }
  static void ExpectAlwaysOnTopFollowsTheBox(HWND window, HWND box) {
    EXPECT_FALSE(TopMost(window));
    ClickButton(box);
    EXPECT_TRUE(TopMost(window));
    ClickButton(box);
    EXPECT_FALSE(TopMost(window));
  }
};

// Walks one full cycle in the custom window: a blank search is ignored, a modification is applied,
// repeating it is refused as a conflict, and a double-click undoes it. The window must start in
// its ready state, with the text type chosen.
TEST_F(ToolWindowsTest, CustomWindowModifiesRestoresAndRefusesAConflict) {
  OpenTool("按钮_自定义修改");
  CustomWindow* custom = window_->Custom();
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(WindowText(custom->Handle()), G("自定义修改"));
  HWND search = custom->ControlNamed("编辑框_搜索"), replace = custom->ControlNamed("编辑框_替换");
  HWND modify = custom->ControlNamed("按钮_修改"), restore = custom->ControlNamed("列表_还原列表");
  HWND status = custom->ControlNamed("标签_提示标签");
  EXPECT_EQ(WindowText(status), G(" 提示：已就绪"));
  EXPECT_EQ(WindowText(modify), G("修  改"));
  EXPECT_EQ(WindowText(custom->ControlNamed("组合框_类型")), G("文本型"));
  // Precondition for every later check: the demo client starts with "wpxt" in this slot, and each
  // step below is judged against that value.
  ASSERT_EQ(client_.Value("mystery_shop_1"), "wpxt");

  // A blank search value does nothing at all.
  SetWindowTextGbk(search, "   ");
  // A search made only of spaces counts as no input. The status keeps its first ready text and no
  // restore row appears, so spaces are never searched for.
  ClickButton(modify);
  EXPECT_EQ(WindowText(status), G(" 提示：已就绪"));
  EXPECT_EQ(ListItemCount(restore), 0);

  SetWindowTextGbk(search, "wpxt");
  SetWindowTextGbk(replace, "wpzz");
  ClickButton(modify);
  // The test waits for the client to show the new value instead of reading it once. Each applied
  // modification then adds one restore row, whose second column holds the old value followed by a
  // dash.
  EXPECT_EQ(client_.WaitForValue("mystery_shop_1", "wpzz"), "wpzz");
  ASSERT_EQ(ListItemCount(restore), 1);
  EXPECT_EQ(ListItemText(restore, 0), G("wpxt 改成 wpzz"));
  EXPECT_EQ(ListItemText(restore, 0, 1), "wpxt-");
  EXPECT_EQ(WindowText(status), G(" 提示：修改完成 ━ wpxt 改成 wpzz"));
  // The main window's restore state is the main window's own.
  EXPECT_EQ(ListItemCount(Named("列表_还原列表")), 0);

  {
    // The answerer is set up before the click because the box appears during it. Searching "wpxt"
    // again runs into the modification already recorded, and the window refuses it with an OK-only
    // box.
    MessageBoxAnswer answer(G("信息："), IDOK);
    ClickButton(modify);
    ASSERT_TRUE(answer.WaitAnswered());
    EXPECT_EQ(answer.BoxText(), G("先前修改过的和现在修改的有冲突哦，请还原后重试。"));
    EXPECT_EQ(answer.Buttons(), kOkButton);
  }
  // The refused attempt leaves the single restore row in place. The status changes to a ready text
  // that ends in a full stop, which differs from the opening text by that character.
  EXPECT_EQ(ListItemCount(restore), 1);
  EXPECT_EQ(WindowText(status), G(" 提示：已就绪。"));

  // Double-clicking a restore row writes the old value back into the client. The row is removed
  // and its pair is quoted in the status.
  DoubleClickItem(restore, 0);
  EXPECT_EQ(client_.WaitForValue("mystery_shop_1", "wpxt"), "wpxt");
  EXPECT_EQ(ListItemCount(restore), 0);
  EXPECT_EQ(WindowText(status), G(" 提示：已还原 ━ wpxt 改成 wpzz"));

  ExpectAlwaysOnTopFollowsTheBox(custom->Handle(), custom->ControlNamed("选择框_窗口置顶"));
}

// A WM_CLOSE is posted while the modification click is still scanning. The window must stay alive
// but hidden until the scan has written its change and restore row, and only then go.
TEST_F(ToolWindowsTest, ClosingTheCustomWindowDuringItsScanWaitsForTheScan) {
  OpenTool("按钮_自定义修改");
  CustomWindow* custom = window_->Custom();
  ASSERT_NE(custom, nullptr);
  HWND handle = custom->Handle();
  HWND restore = custom->ControlNamed("列表_还原列表");
  SetWindowTextGbk(custom->ControlNamed("编辑框_搜索"), "wpxt");
  SetWindowTextGbk(custom->ControlNamed("编辑框_替换"), "wpyy");
  bool closeSent = false, hiddenButAlive = false;
  // The hook runs whenever pumping happens inside the modify click. Its first call posts the
  // close, and later calls record whether the window is hidden but still exists with its restore
  // row already added.
  SetMessagePumpHook([&] {
    if (!closeSent) {
      closeSent = true;
      PostMessageW(handle, WM_CLOSE, 0, 0);
    } else if (IsWindow(handle) && !IsWindowVisible(handle)) {
      hiddenButAlive = ListItemCount(restore) == 1;
    }
    // The hook pumps thread messages itself, so the posted WM_CLOSE and the window's own messages
    // are still dispatched while the hook is installed.
    PumpThreadMessages();
  });
  ClickButton(custom->ControlNamed("按钮_修改"));
  // The hook is cleared with an empty function before any further pumping. Otherwise later pumps
  // would keep querying a window that is being destroyed.
  SetMessagePumpHook({});
  EXPECT_TRUE(closeSent);
  EXPECT_TRUE(hiddenButAlive);
  // The scan finished its work, then the window went.
  EXPECT_EQ(client_.WaitForValue("mystery_shop_1", "wpyy"), "wpyy");
  EXPECT_FALSE(IsWindow(handle));
  // The main window drops its pointer to the tool after the handle is gone, so the test polls for
  // up to 2000 ms rather than checking once.
  EXPECT_TRUE(PumpUntil([this] { return window_->Custom() == nullptr; }, 2000));
  // Reopened, it starts clean.
  OpenTool("按钮_自定义修改");
  ASSERT_NE(window_->Custom(), nullptr);
  // A newly opened window has an empty restore list, so restore rows do not outlive a close.
  EXPECT_EQ(ListItemCount(window_->Custom()->ControlNamed("列表_还原列表")), 0);
}

// Closed during its own scan, the window waits hidden for the scan; opened again meanwhile,
// it stays: the user wants it after all.
TEST_F(ToolWindowsTest, ReopeningTheCustomWindowDuringItsScanCancelsThePendingClose) {
  OpenTool("按钮_自定义修改");
  CustomWindow* custom = window_->Custom();
  ASSERT_NE(custom, nullptr);
  HWND handle = custom->Handle();
  HWND restore = custom->ControlNamed("列表_还原列表");
  SetWindowTextGbk(custom->ControlNamed("编辑框_搜索"), "wpxt");
  SetWindowTextGbk(custom->ControlNamed("编辑框_替换"), "wpyy");
  bool closeSent = false, reopened = false;
  SetMessagePumpHook([&] {
    if (!closeSent) {
      closeSent = true;
      PostMessageW(handle, WM_CLOSE, 0, 0);
    } else if (!reopened && custom->ClosePending()) {
      reopened = true;
      ClickButton(Named("按钮_自定义修改"));
    }
    PumpThreadMessages();
  });
  ClickButton(custom->ControlNamed("按钮_修改"));
  SetMessagePumpHook({});
  ASSERT_TRUE(reopened);
  EXPECT_EQ(client_.WaitForValue("mystery_shop_1", "wpyy"), "wpyy");
  // A close would have queued the window's release for this thread.
  ASSERT_TRUE(PumpPastPostedMessages());
  EXPECT_TRUE(IsWindow(handle));
  EXPECT_TRUE(IsWindowVisible(handle));
  // The main window still points at the same object, not at a replacement. The window shows the
  // restore row from the scan that was running.
  EXPECT_EQ(window_->Custom(), custom);
  EXPECT_FALSE(custom->ClosePending());
  EXPECT_EQ(ListItemCount(restore), 1);
}

// A double without a number, typed while the type still says 双浮点数, once searched the
// client for eight zero bytes and overwrote them everywhere; now nothing is searched.
TEST_F(ToolWindowsTest, TheCustomWindowRefusesADoubleWithoutANumber) {
  OpenTool("按钮_自定义修改");
  CustomWindow* custom = window_->Custom();
  ASSERT_NE(custom, nullptr);
  // Combo entry 2 is the double type, as the next assertion confirms by its text.
  ChooseComboEntry(custom->ControlNamed("组合框_类型"), 2);
  ASSERT_EQ(WindowText(custom->ControlNamed("组合框_类型")), G("双浮点数"));
  SetWindowTextGbk(custom->ControlNamed("编辑框_搜索"), "abc");
  SetWindowTextGbk(custom->ControlNamed("编辑框_替换"), "100");
  ClickButton(custom->ControlNamed("按钮_修改"));
  // A non-numeric search under the double type is stopped before any search. The status names both
  // values, and the doubles list stays empty.
  EXPECT_EQ(WindowText(custom->ControlNamed("标签_提示标签")), G(" 提示：搜索值不是数字，未修改 ━ abc 改成 100"));
  EXPECT_TRUE(custom->Modifier().DoublesList().Empty());
  // The test first waits for a client report that begins after this moment, which shows the client
  // is still running. Only then does it check that the slot is unchanged.
  ASSERT_TRUE(client_.WaitForReportBegunAfterNow()) << "the client reports no more";
  EXPECT_EQ(client_.Value("mystery_shop_1"), "wpxt");  // the client lives on, unchanged
}

TEST_F(ToolWindowsTest, UnicodeConverterDemonstratesConvertsCopiesAndStaysOnTop) {
  // Opening the converter runs a demonstration on an example word. The helper returns what was
  // shown and whether it finished, and after it both edit boxes must be empty.
  const Demonstration demonstrated = OpenConverterThroughItsDemonstration([this] { OpenTool("按钮_汉字转U码"); });
  UnicodeWindow* converter = window_->Converter();
  ASSERT_NE(converter, nullptr);
  HWND window = converter->Handle();
  HWND source = converter->ControlNamed("编辑框_原内容"), result = converter->ControlNamed("编辑框_转换结果");
  EXPECT_TRUE(demonstrated.over);
  EXPECT_EQ(demonstrated.example, "Quelmar");
  EXPECT_EQ(demonstrated.conversion, UnicodeHexEncode("Quelmar"));
  EXPECT_EQ(WindowText(source), Text());
  EXPECT_EQ(WindowText(result), Text());
  EXPECT_EQ(WindowText(window), G("Unicode转码"));
  RECT outer{};
  GetWindowRect(window, &outer);
  // GetWindowRect gives the outer rectangle including the frame, so 346 by 249 is the window's
  // full size, not its client area.
  EXPECT_EQ(outer.right - outer.left, 346);
  EXPECT_EQ(outer.bottom - outer.top, 249);

  // Both edit boxes write in the font of 标签1.
  const auto labelFont = SendMessageW(converter->ControlNamed("标签1"), WM_GETFONT, 0, 0);
  EXPECT_EQ(SendMessageW(source, WM_GETFONT, 0, 0), labelFont);
  EXPECT_EQ(SendMessageW(result, WM_GETFONT, 0, 0), labelFont);

  // Steps run in order, and each one depends on the mode the previous step left behind. Typing 中
  // while encoding shows its UTF-16 bytes low byte first, "2D 4E". Decoding that same 中 shows
  // nothing. Typing "2D 4E 87 65" while encoding encodes each character, for example '2' as "32
  // 00". Decoding it gives 中文, and "51 00 75 00" decodes to "Qu".
  struct Step {
    const char* action;  // "type TEXT", or the radio button clicked
    const char* shown;
  };
  const Step steps[] = {
      {"type 中", "2D 4E"},
      {"单选框_Unicode解码", ""},
      {"单选框_Unicode编码", "2D 4E"},
      {"type 2D 4E 87 65", "32 00 44 00 20 00 34 00 45 00 20 00 38 00 37 00 20 00 36 00 35 00"},
      {"单选框_Unicode解码", "中文"},
      {"type 51 00 75 00", "Qu"},
  };
  for (const Step& step : steps) {
    const std::string action = step.action;
    // rfind with position 0 tests whether the action starts with "type ". substr(5) then drops
    // that prefix to leave the text to type.
    if (action.rfind("type ", 0) == 0) {
      TypeInto(source, G(action.substr(5)));
    } else {
      ClickButton(converter->ControlNamed(step.action));
    }
    EXPECT_EQ(WindowText(result), G(step.shown)) << step.action;
  }

  // Copy puts the last result, "Qu", on the clipboard as Unicode text. The clipboard is opened and
  // closed around the read.
  ClickButton(converter->ControlNamed("按钮_复制结果"));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(GlobalLock(data))), L"Qu");
  GlobalUnlock(data);
  CloseClipboard();

  ExpectAlwaysOnTopFollowsTheBox(window, converter->ControlNamed("选择框_窗口置顶"));

  // A second click brings the open window back instead of opening another.
  ClickButton(Named("按钮_汉字转U码"));
  // Posted messages are drained first, so any window the second click had queued would already
  // exist before the windows are counted.
  ASSERT_TRUE(PumpPastPostedMessages());
  EXPECT_EQ(window_->Converter(), converter);
  EXPECT_EQ(WindowsTitled("Unicode转码"), 1);
  // Closing it leaves the main window alone; the next click opens a new one.
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil([this] { return window_->Converter() == nullptr; }, 2000));
  EXPECT_TRUE(IsWindowVisible(window_->Handle()));
}

// The code viewer filters its line table by a keyword, which can be a name, a code, or first
// letters. Searching can be started by Enter or by the arrow button, and the box shows a cue text
// only while it is empty and unfocused.
TEST_F(ToolWindowsTest, CodeViewerSearchesByNameFirstLettersAndCode) {
  OpenTool("按钮_代码查看器");
  CodeViewerWindow* viewer = window_->Viewer();
  ASSERT_NE(viewer, nullptr);
  HWND box = viewer->ControlNamed("编辑框_搜索代码"), codes = viewer->ControlNamed("编辑框_代码");
  const Text table(CodeViewerTable());
  EXPECT_EQ(WindowText(viewer->Handle()), G("代码查看器"));
  EXPECT_EQ(WindowText(codes), table);
  // The program's table holds 397 lines, and before any search the whole table is shown.
  EXPECT_EQ(Program().codeViewerLines.size(), 397u);
  EXPECT_EQ(WindowText(box), G("支持首字母搜索"));
  EXPECT_EQ(WindowText(viewer->ControlNamed("按钮_搜索代码")), G("←┘"));

  // The expected result for 龙 is built from the same table by plain substring match. It is every
  // line containing 龙, in table order, each ending in CRLF.
  Text dragonLines;
  for (const Text& line : SplitCodeViewerLines(table)) {
    if (line.find(G("龙")) != Text::npos) dragonLines += line + "\r\n";
  }
  ASSERT_FALSE(dragonLines.empty());
  struct Case {
    const char* keyword;
    Text shown;
  };
  // A code or first letters pick matching lines. An empty keyword, the cue text itself or spaces
  // show the whole table, and a keyword with no match shows nothing.
  const Case cases[] = {
      {"qlg", G("虬龙棍--[3]--qlg\r\n")},
      {"龙", dragonLines},
      {"", table},
      {"支持首字母搜索", table},
      {"  ", table},
      {"zzqqxxjj", ""},
  };
  for (const Case& c : cases) {
    SetWindowTextGbk(box, G(c.keyword));
    Key(box, VK_RETURN);  // Enter searches, and the box never sees it
    EXPECT_EQ(WindowText(codes), c.shown) << c.keyword;
    EXPECT_EQ(WindowText(box), G(c.keyword)) << c.keyword;
  }
  // The arrow button searches just as Enter does. Its result must include the line for this code.
  SetWindowTextGbk(box, "ufo");
  ClickButton(viewer->ControlNamed("按钮_搜索代码"));
  EXPECT_NE(WindowText(codes).find(G("小飞--[3]--ufo\r\n")), Text::npos);

  // The cue text follows the focus.
  SetFocus(box);
  // An emptied box shows the cue once focus leaves it and clears it when focus returns. Pump(50)
  // lets the focus messages be handled before the text is read.
  SetWindowTextGbk(box, "");
  SetFocus(codes);
  Pump(50);
  EXPECT_EQ(WindowText(box), G("支持首字母搜索"));
  SetFocus(box);
  Pump(50);
  EXPECT_EQ(WindowText(box), Text());

  ExpectAlwaysOnTopFollowsTheBox(viewer->Handle(), viewer->ControlNamed("选择框_窗口置顶"));
  // A second click on the tool button reuses the open viewer, and exactly one visible window of
  // this process carries its title.
  ClickButton(Named("按钮_代码查看器"));
  EXPECT_EQ(window_->Viewer(), viewer);
  EXPECT_EQ(WindowsTitled("代码查看器"), 1);
}

}  // namespace

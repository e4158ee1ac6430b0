// Thin wrappers over the Windows controls the program's windows use: one small class per
// control kind, created from an arguments struct, with named events.
//
// How events arrive: a window (or a Panel) hands every WM_COMMAND, WM_NOTIFY and
// WM_CTLCOLOR* it receives to RouteToControl, which finds the Control that sent it through
// a window property and lets that control raise its event. A window procedure therefore
// only routes, and a window's own file reads as "this control, this event, this call".
#pragma once
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "support/wingui/design_scale.h"
#include "support/wingui/list_view.h"
#include "support/text.h"
#include "support/win32_handles.h"

// How a window turns design coordinates into pixels, and the font of its controls.
class Design {
 public:
  // `dpi` 0 reads the screen's DPI.
  explicit Design(int dpi = 0);
  int Dpi() const { return dpi_; }
  int operator()(int length) const { return ScaleDesign(length, dpi_); }
  DesignRect operator()(const DesignRect& r) const { return ScaleDesign(r, dpi_); }
  HFONT Font() const { return font_.get(); }
  // A font by GBK face name and point size at this DPI.
  UniqueFont MakeFont(const Text& face, int points) const;

 private:
  int dpi_;
  UniqueFont font_;
};

// Names the controls of a window by the names of its design ("列表_功能列表"), so that
// tests and screenshots can find them.
using ControlNames = std::map<Text, HWND>;

struct ControlArgs {
  HWND parent = nullptr;
  const Design* design = nullptr;
  DesignRect rect;
  Text text;
  Text name;                       // the design name; registered in `names` when given
  ControlNames* names = nullptr;
  DWORD style = 0;                 // extra style bits of this kind
  // The window's tab order (support/tab_order_win32.h): a control that takes the focus
  // by Tab is appended when it is made, so the order is the order of making.
  std::vector<HWND>* tabOrder = nullptr;
};

class Control {
 public:
  Control() = default;
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  HWND Handle() const { return hwnd_; }
  Text GetText() const;
  void SetText(const Text& text);
  void SetVisible(bool visible);

  // Called by a window procedure for WM_COMMAND, WM_NOTIFY and WM_CTLCOLOR*; true when a
  // control took the message, with the answer in *result.
  static bool RouteToControl(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

 protected:
  void Create(const wchar_t* windowClass, const ControlArgs& args, DWORD style, DWORD exStyle = 0);
  virtual void OnCommand(int code) {}
  virtual bool OnNotify(const NMHDR& header, LRESULT* result) { return false; }
  virtual bool OnColour(HDC dc, LRESULT* brush) { return false; }

  HWND hwnd_ = nullptr;
};

class Button : public Control {
 public:
  struct Args : ControlArgs {
    bool pushLike = false;  // keeps a pressed look while selected (the page buttons)
  };
  explicit Button(const Args& args);
  // The pressed look of a push-like button.
  void SetSelected(bool selected);
  bool Selected() const;
  std::function<void()> onClick;

 private:
  void OnCommand(int code) override;
};

class CheckBox : public Control {
 public:
  explicit CheckBox(const ControlArgs& args, bool radio = false);
  bool Checked() const;
  void SetChecked(bool checked);
  std::function<void()> onClick;

 private:
  void OnCommand(int code) override;
};

class Label : public Control {
 public:
  explicit Label(const ControlArgs& args);
  // Raised only for a label made with SS_NOTIFY (the link labels).
  std::function<void()> onClick;

 private:
  void OnCommand(int code) override;
};

// A link label: underlined, in the link colour, with the hand cursor; a click opens its
// address in the default browser, and no other program code runs.
class LinkLabel : public Label {
 public:
  LinkLabel(const ControlArgs& args, Text address);
  const Text& Address() const { return address_; }
  static constexpr COLORREF kLinkColour = RGB(0, 0, 238);

 private:
  static LRESULT CALLBACK CursorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR self);
  bool OnColour(HDC dc, LRESULT* brush) override;
  Text address_;
  UniqueFont font_;
};

class EditBox : public Control {
 public:
  struct Args : ControlArgs {
    bool multiLine = false;
    bool readOnly = false;
  };
  explicit EditBox(const Args& args);
  void SetTextColour(COLORREF colour);
  COLORREF TextColour() const { return colour_; }
  void SetFont(HFONT font);

  std::function<void()> onChange;
  std::function<void()> onFocus;
  std::function<void()> onBlur;
  // Enter (key code 13): raised instead of reaching the box, which therefore never beeps.
  std::function<void()> onEnter;

 private:
  static LRESULT CALLBACK KeyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                  DWORD_PTR self);
  void OnCommand(int code) override;
  bool OnColour(HDC dc, LRESULT* brush) override;
  COLORREF colour_ = RGB(0, 0, 0);
};

class ComboBox : public Control {
 public:
  explicit ComboBox(const ControlArgs& args);  // a drop-down list that cannot be edited
  void Clear();
  void Add(const Text& entry);
  void Select(int index);
  int SelectedIndex() const;
  Text SelectedText() const;
  int Count() const;
  std::function<void()> onSelectionChanged;

 private:
  void OnCommand(int code) override;
};

// A report list view with item data, as the list models see it.
class ReportList : public Control, public ListView {
 public:
  struct Column {
    Text title;
    int width = 0;  // design pixels
  };
  struct Args : ControlArgs {
    std::vector<Column> columns;
    bool checkBoxes = false;  // a check box before each item (Space toggles it)
  };
  explicit ReportList(const Args& args);

  int ItemCount() const override;
  void DeleteAllItems() override;
  void DeleteItem(int index) override;
  void AppendItem(const Text& text, int data) override;
  Text ItemText(int index) const override;
  int ItemData(int index) const override;
  int SelectedIndex() const override;
  ScrollValues VerticalScroll() const override;
  Text CellText(int index, int column) const;
  void SetCell(int index, int column, const Text& text);
  bool Checked(int index) const;
  // Sets a check box without raising onCheckChanged.
  void SetChecked(int index, bool checked);

  std::function<void()> onCurrentItemChanged;  // an item became selected or focused
  std::function<void()> onClick;
  std::function<void()> onRightClick;
  std::function<void()> onDoubleClick;
  std::function<void(int distance)> onWheel;   // signed wheel distance, before the list scrolls
  std::function<void(int index, bool checked)> onCheckChanged;  // the user toggled a check box

 private:
  bool settingCheck_ = false;
  static LRESULT CALLBACK WheelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                    DWORD_PTR self);
  bool OnNotify(const NMHDR& header, LRESULT* result) override;
};

// A container without a look of its own (外形框, the pages): it routes its children's
// messages like a window does.
class Panel : public Control {
 public:
  explicit Panel(const ControlArgs& args);
};

// 选择夹_功能: a set of pages of which one is shown; the left bar's buttons switch them.
class PageSet : public Panel {
 public:
  PageSet(const ControlArgs& args, int pageCount);
  HWND Page(int index) const { return pages_[index]->Handle(); }
  void ShowPage(int index);
  int CurrentPage() const { return current_; }

 private:
  std::vector<std::unique_ptr<Panel>> pages_;
  int current_ = 0;
};

// Pops up a menu of `items` at the mouse cursor's screen position; the 0-based index of
// the chosen item, or -1.
int PopupMenuAtCursor(HWND owner, const std::vector<Text>& items);

// The always-on-top attribute of a top-level window.
void SetAlwaysOnTop(HWND window, bool onTop);

// Registers (once) the window class of a top-level window of this program and sizes the
// outer frame so that the whole window is `designWidth` × `designHeight` design pixels.
HWND CreateTopLevel(const wchar_t* className, WNDPROC proc, const Text& title, const Design& design,
                    int designWidth, int designHeight, void* self, DWORD style = 0);

/*
 * Implements the control wrappers and a few window helpers. Create makes the child window, stores
 * the wrapper's pointer in a window property, gives it the design font and records its name and
 * tab stop. A parent's procedure (PanelProc for panels) passes each WM_COMMAND, WM_NOTIFY and
 * WM_CTLCOLOR* to RouteToControl. That reads the property from the sending handle and calls the
 * wrapper's virtual handler, which raises its std::function event. LinkLabel, EditBox and
 * ReportList also subclass their own window and remove the subclass at WM_NCDESTROY.
 */
#include "support/wingui/controls_win32.h"

#include <windowsx.h>

#include <shellapi.h>

#include <algorithm>

#include "support/win32_text.h"

namespace {

// Property under which Create stores the wrapper pointer; ControlOf reads it and the destructor
// removes it.
constexpr wchar_t kControlProperty[] = L"QuelmarControl";
constexpr wchar_t kPanelClass[] = L"QuelmarPanel";
// Each wrapper installs at most one subclass, and SetWindowSubclass keys on procedure and id
// together, so one id serves all three procedures.
constexpr UINT_PTR kSubclassId = 1;

// Null for a null handle or for a window without this property, such as a control not made through
// Create, so its messages stay unrouted.
Control* ControlOf(HWND hwnd) {
  return hwnd ? static_cast<Control*>(GetPropW(hwnd, kControlProperty)) : nullptr;
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (Control::RouteToControl(message, wParam, lParam, &result)) return result;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterPanelClass() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PanelProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kPanelClass;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
}

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // A reported value of zero or less falls back to 96.
  return dpi > 0 ? dpi : 96;
}

}  // namespace

// ---- Design -------------------------------------------------------------------------

Design::Design(int dpi) : dpi_(dpi > 0 ? dpi : ScreenDpi()) { font_ = MakeFont(Utf8ToGbk("宋体"), 9); }

UniqueFont Design::MakeFont(const Text& face, int points) const {
  const std::wstring name = ToWide(face);
  // The negative height asks for that character height in pixels: MulDiv(9, 96, 72) gives 12, and
  // at 144 DPI the same 9 points give 18.
  return UniqueFont(CreateFontW(-MulDiv(points, dpi_, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                name.c_str()));
}

// ---- Control ------------------------------------------------------------------------

Control::~Control() {
  // Removed only while the window still exists, so a message arriving after this wrapper is gone
  // finds no pointer to it.
  if (hwnd_ && IsWindow(hwnd_)) RemovePropW(hwnd_, kControlProperty);
}

void Control::Create(const wchar_t* windowClass, const ControlArgs& args, DWORD style, DWORD exStyle) {
  // The rectangle is scaled by the window's Design before use, so args.design must be set.
  const DesignRect r = (*args.design)(args.rect);
  const std::wstring text = ToWide(args.text);
  hwnd_ = CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style | args.style, r.left,
                          r.top, r.width, r.height, args.parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  // On failure hwnd_ stays null and nothing is registered: no property, font, name or tab stop.
  if (!hwnd_) return;
  SetPropW(hwnd_, kControlProperty, this);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(args.design->Font()), FALSE);
  if (args.names && !args.name.empty()) (*args.names)[args.name] = hwnd_;
  // Only controls whose combined style, kind bits plus args.style, includes WS_TABSTOP enter the
  // tab order.
  if (args.tabOrder && ((style | args.style) & WS_TABSTOP)) args.tabOrder->push_back(hwnd_);
}

Text Control::GetText() const {
  // The buffer holds the reported length plus the terminator and is cut to the count actually
  // copied, which may be shorter.
  const int length = GetWindowTextLengthW(hwnd_);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd_, text.data(), length + 1);
  text.resize(got > 0 ? got : 0);
  return FromWide(text);
}

void Control::SetText(const Text& text) { SetWindowTextW(hwnd_, ToWide(text).c_str()); }

void Control::SetVisible(bool visible) { ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE); }

bool Control::RouteToControl(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    // lParam is the sending control; menu and accelerator commands carry 0 there, find no control
    // and stay with the window.
    case WM_COMMAND:
      if (Control* c = ControlOf(reinterpret_cast<HWND>(lParam))) {
        c->OnCommand(HIWORD(wParam));
        *result = 0;
        return true;
      }
      return false;
    case WM_NOTIFY: {
      // The sender is named in the notification header, and the handler writes its own answer to
      // *result.
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      Control* c = ControlOf(header->hwndFrom);
      return c && c->OnNotify(*header, result);
    }
    case WM_CTLCOLOREDIT:
    // wParam is the control's DC and lParam the control; the handler's answer is the brush that
    // paints its background.
    case WM_CTLCOLORSTATIC: {
      Control* c = ControlOf(reinterpret_cast<HWND>(lParam));
      return c && c->OnColour(reinterpret_cast<HDC>(wParam), result);
    }
  }
  return false;
}

// ---- Button, CheckBox, Label ------------------------------------------------------------

Button::Button(const Args& args) {
  // A push-like button uses the manual check style, so a click does not change its pressed look;
  // only SetSelected does.
  Create(L"BUTTON", args, WS_TABSTOP | BS_MULTILINE | (args.pushLike ? (BS_CHECKBOX | BS_PUSHLIKE) : BS_PUSHBUTTON));
}

void Button::SetSelected(bool selected) {
  SendMessageW(hwnd_, BM_SETCHECK, selected ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Button::Selected() const { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void Button::OnCommand(int code) {
  if (code == BN_CLICKED && onClick) onClick();
}

CheckBox::CheckBox(const ControlArgs& args, bool radio) {
  Create(L"BUTTON", args, WS_TABSTOP | (radio ? BS_AUTORADIOBUTTON : BS_AUTOCHECKBOX));
}

bool CheckBox::Checked() const { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CheckBox::SetChecked(bool checked) {
  SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CheckBox::OnCommand(int code) {
  if (code == BN_CLICKED && onClick) onClick();
}

Label::Label(const ControlArgs& args) { Create(L"STATIC", args, SS_LEFT | SS_NOPREFIX); }

void Label::OnCommand(int code) {
  if (code == STN_CLICKED && onClick) onClick();
}

LinkLabel::LinkLabel(const ControlArgs& args, Text address) : Label([&] {
  // The base is built first, so the lambda copies the arguments and adds SS_NOTIFY before Label
  // creates the window; without it no STN_CLICKED arrives.
  ControlArgs a = args;
  a.style |= SS_NOTIFY;
  return a;
}()), address_(std::move(address)) {
  if (!hwnd_) return;
  LOGFONTW face{};
  GetObjectW(args.design->Font(), sizeof face, &face);
  face.lfUnderline = TRUE;
  font_.reset(CreateFontIndirectW(&face));
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  SetWindowSubclass(hwnd_, CursorProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  // The click opens the address with the shell's open verb; onClick is set here, after creation,
  // and captures this.
  onClick = [this] { ShellExecuteW(nullptr, L"open", ToWide(address_).c_str(), nullptr, nullptr, SW_SHOWNORMAL); };
}

LRESULT CALLBACK LinkLabel::CursorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR) {
  if (message == WM_SETCURSOR) {
    // Returning TRUE keeps the default handling from setting the arrow back.
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return TRUE;
  }
  if (message == WM_ERASEBKGND) {
    // The text is drawn without a background of its own: the parent paints what lies below
    // (its face, or the skin's), shifted to this label's place.
    HWND parent = GetParent(hwnd);
    POINT at{0, 0};
    MapWindowPoints(hwnd, parent, &at, 1);
    HDC dc = reinterpret_cast<HDC>(wParam);
    POINT old{};
    // Moving the origin by the label's offset lets the parent paint in its own coordinates. A
    // label at (40, 20) in its parent gets origin (-40, -20), so the parent's point (40, 20) lands
    // on the label's corner.
    SetViewportOrgEx(dc, -at.x, -at.y, &old);
    SendMessageW(parent, WM_ERASEBKGND, wParam, 0);
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
    return 1;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, CursorProc, id);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

bool LinkLabel::OnColour(HDC dc, LRESULT* brush) {
  // Drawn over whatever face lies below (the skin's too): a brush of the system face colour
  // would be taken by the skin as "no colour of its own" and the link colour overridden.
  SetTextColor(dc, kLinkColour);
  // Transparent mode leaves the glyph cells unfilled, so the background painted through
  // WM_ERASEBKGND above shows around the text.
  SetBkMode(dc, TRANSPARENT);
  *brush = reinterpret_cast<LRESULT>(GetStockObject(HOLLOW_BRUSH));
  return true;
}

// ---- EditBox ------------------------------------------------------------------------

EditBox::EditBox(const Args& args) {
  DWORD style = WS_TABSTOP | ES_AUTOHSCROLL;
  // A multi-line box replaces the style rather than adding to it, so it has no ES_AUTOHSCROLL and
  // wraps long lines.
  if (args.multiLine) style = WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL;
  if (args.readOnly) style |= ES_READONLY;
  Create(L"EDIT", args, style, WS_EX_CLIENTEDGE);
  // The subclass passes this wrapper as reference data, which KeyProc reads back as box.
  if (hwnd_) SetWindowSubclass(hwnd_, KeyProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

void EditBox::SetTextColour(COLORREF colour) {
  colour_ = colour;
  // Invalidating with erase makes the box repaint and ask OnColour again, which picks up the new
  // colour.
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void EditBox::SetFont(HFONT font) { SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE); }

LRESULT CALLBACK EditBox::KeyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                  DWORD_PTR self) {
  auto* box = reinterpret_cast<EditBox*>(self);
  // Enter is taken only when onEnter is set; otherwise it reaches the box unchanged.
  if (box->onEnter && wParam == VK_RETURN) {
    // The key itself runs the action; its character would only make the box beep.
    if (message == WM_KEYDOWN) {
      box->onEnter();
      return 0;
    }
    if (message == WM_CHAR) return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, KeyProc, id);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

void EditBox::OnCommand(int code) {
  if (code == EN_CHANGE && onChange) onChange();
  if (code == EN_SETFOCUS && onFocus) onFocus();
  if (code == EN_KILLFOCUS && onBlur) onBlur();
}

bool EditBox::OnColour(HDC dc, LRESULT* brush) {
  SetTextColor(dc, colour_);
  // The style is read at every paint, so a box made read-only later also switches to the
  // button-face background.
  const bool readOnly = (GetWindowLongW(hwnd_, GWL_STYLE) & ES_READONLY) != 0;
  const int background = readOnly ? COLOR_BTNFACE : COLOR_WINDOW;
  SetBkColor(dc, GetSysColor(background));
  *brush = reinterpret_cast<LRESULT>(GetSysColorBrush(background));
  return true;
}

// ---- ComboBox -----------------------------------------------------------------------

ComboBox::ComboBox(const ControlArgs& args) {
  ControlArgs tall = args;
  // For a drop-down list the window height includes the dropped list, so the caller's height is
  // replaced; Create scales these 300 design pixels.
  tall.rect.height = 300;  // the height of the dropped-down list
  Create(WC_COMBOBOXW, tall, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST);
}

void ComboBox::Clear() { SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0); }

void ComboBox::Add(const Text& entry) {
  // The temporary wide string lives until the end of this statement, after SendMessageW has
  // returned.
  SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToWide(entry).c_str()));
}

void ComboBox::Select(int index) { SendMessageW(hwnd_, CB_SETCURSEL, index, 0); }

int ComboBox::SelectedIndex() const { return static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0)); }

Text ComboBox::SelectedText() const {
  const int index = SelectedIndex();
  if (index < 0) return {};
  const auto length = SendMessageW(hwnd_, CB_GETLBTEXTLEN, index, 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(hwnd_, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return FromWide(text);
}

int ComboBox::Count() const { return static_cast<int>(SendMessageW(hwnd_, CB_GETCOUNT, 0, 0)); }

void ComboBox::OnCommand(int code) {
  if (code == CBN_SELCHANGE && onSelectionChanged) onSelectionChanged();
}

// ---- ReportList ---------------------------------------------------------------------

ReportList::ReportList(const Args& args) {
  Create(WC_LISTVIEWW, args, WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE);
  if (!hwnd_) return;
  // Full-row selection is always on; the check boxes only when Args asks for them.
  ListView_SetExtendedListViewStyle(hwnd_, LVS_EX_FULLROWSELECT | (args.checkBoxes ? LVS_EX_CHECKBOXES : 0));
  for (size_t i = 0; i < args.columns.size(); ++i) {
    std::wstring title = ToWide(args.columns[i].title);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = title.data();
    // Column widths are design pixels scaled by the Design; columns go in at index i, so in the
    // order given.
    column.cx = (*args.design)(args.columns[i].width);
    SendMessageW(hwnd_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  SetWindowSubclass(hwnd_, WheelProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

int ReportList::ItemCount() const { return static_cast<int>(SendMessageW(hwnd_, LVM_GETITEMCOUNT, 0, 0)); }

void ReportList::DeleteAllItems() { SendMessageW(hwnd_, LVM_DELETEALLITEMS, 0, 0); }

void ReportList::DeleteItem(int index) {
  if (index >= 0 && index < ItemCount()) SendMessageW(hwnd_, LVM_DELETEITEM, index, 0);
}

void ReportList::AppendItem(const Text& text, int data) {
  std::wstring wide = ToWide(text);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  // Inserting at the current count appends; lParam keeps the caller's number for ItemData.
  item.iItem = ItemCount();
  item.pszText = wide.data();
  item.lParam = data;
  SendMessageW(hwnd_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

Text ReportList::CellText(int index, int column) const {
  // The fixed buffer takes up to 1023 units plus the terminator; the message returns the count
  // copied, which sets the length.
  std::wstring buffer(1024, L'\0');
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buffer.data();
  item.cchTextMax = static_cast<int>(buffer.size());
  const auto length = SendMessageW(hwnd_, LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
  buffer.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return FromWide(buffer);
}

Text ReportList::ItemText(int index) const { return CellText(index, 0); }

void ReportList::SetCell(int index, int column, const Text& text) {
  std::wstring wide = ToWide(text);
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = wide.data();
  SendMessageW(hwnd_, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
}

bool ReportList::Checked(int index) const { return ListView_GetCheckState(hwnd_, index) != 0; }

void ReportList::SetChecked(int index, bool checked) {
  // Setting the state sends LVN_ITEMCHANGED to the parent at once, which routes it back to
  // OnNotify within this call; the flag keeps that change from raising onCheckChanged.
  settingCheck_ = true;
  ListView_SetCheckState(hwnd_, index, checked ? TRUE : FALSE);
  settingCheck_ = false;
}

int ReportList::ItemData(int index) const {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  // A failed lookup and a stored 0 both give 0.
  if (!SendMessageW(hwnd_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return 0;
  return static_cast<int>(item.lParam);
}

int ReportList::SelectedIndex() const {
  return static_cast<int>(SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

ScrollValues ReportList::VerticalScroll() const { return ReadScrollValues(hwnd_, SB_VERT); }

LRESULT CALLBACK ReportList::WheelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR self) {
  auto* list = reinterpret_cast<ReportList*>(self);
  if (message == WM_MOUSEWHEEL && list->onWheel) list->onWheel(GET_WHEEL_DELTA_WPARAM(wParam));
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, WheelProc, id);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

bool ReportList::OnNotify(const NMHDR& header, LRESULT* result) {
  *result = 0;
  switch (header.code) {
    case LVN_ITEMCHANGED: {
      const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
      // Only bits newly set count: a click that selects and focuses a row raises the event, and a
      // row losing its selection does not.
      const UINT gained = change.uNewState & ~change.uOldState;
      if (change.iItem >= 0 && (gained & (LVIS_SELECTED | LVIS_FOCUSED)) && onCurrentItemChanged) {
        onCurrentItemChanged();
      }
      // A check box toggled: its state image went from one box to the other (an item just
      // inserted gets its first box from none, which is no toggle).
      const UINT oldBox = change.uOldState & LVIS_STATEIMAGEMASK, newBox = change.uNewState & LVIS_STATEIMAGEMASK;
      // With check boxes, state image 1 is an empty box and 2 a ticked one; a change from 1 to 2
      // reports checked, from 2 to 1 unchecked.
      if (change.iItem >= 0 && (change.uChanged & LVIF_STATE) && oldBox != 0 && newBox != 0 && oldBox != newBox &&
          !settingCheck_ && onCheckChanged) {
        onCheckChanged(change.iItem, newBox == INDEXTOSTATEIMAGEMASK(2));
      }
      return true;
    }
    case NM_CLICK:
      if (onClick) onClick();
      return true;
    case NM_RCLICK:
      if (onRightClick) onRightClick();
      return true;
    case NM_DBLCLK:
      if (onDoubleClick) onDoubleClick();
      return true;
  }
  return false;
}

// ---- Panel, PageSet -----------------------------------------------------------------

Panel::Panel(const ControlArgs& args) {
  RegisterPanelClass();
  // WS_EX_CONTROLPARENT lets dialog-style Tab navigation step into the panel's children.
  Create(kPanelClass, args, WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
}

PageSet::PageSet(const ControlArgs& args, int pageCount) : Panel(args) {
  for (int i = 0; i < pageCount; ++i) {
    ControlArgs page;
    page.parent = hwnd_;
    page.design = args.design;
    // Each page is a Panel child of this set, filling it from (0, 0), and only the first starts
    // visible.
    page.rect = {0, 0, args.rect.width, args.rect.height};
    pages_.push_back(std::make_unique<Panel>(page));
    pages_.back()->SetVisible(i == 0);
  }
}

void PageSet::ShowPage(int index) {
  // An out-of-range index or the page already shown leaves everything as it is.
  if (index < 0 || index >= static_cast<int>(pages_.size()) || index == current_) return;
  pages_[index]->SetVisible(true);
  pages_[current_]->SetVisible(false);
  current_ = index;
}

// ---- helpers ------------------------------------------------------------------------

int PopupMenuAtCursor(HWND owner, const std::vector<Text>& items) {
  HMENU menu = CreatePopupMenu();
  for (size_t i = 0; i < items.size(); ++i) {
    // Command ids start at 1 because TrackPopupMenu returns 0 when the menu is dismissed; the
    // third item returns 3 and so 2.
    AppendMenuW(menu, MF_STRING, i + 1, ToWide(items[i]).c_str());
  }
  POINT at{};
  GetCursorPos(&at);
  // Without this the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(owner);
  // TPM_RETURNCMD returns the choice here and TPM_NONOTIFY keeps it from reaching the owner as
  // WM_COMMAND.
  const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0,
                                    owner, nullptr);
  DestroyMenu(menu);
  return chosen - 1;
}

void SetAlwaysOnTop(HWND window, bool onTop) {
  SetWindowPos(window, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

HWND CreateTopLevel(const wchar_t* className, WNDPROC proc, const Text& title, const Design& design,
                    int designWidth, int designHeight, void* self, DWORD style) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // The class is registered only if no class of that name exists yet, so a later call with the
  // same name keeps the first call's procedure.
  if (!GetClassInfoExW(GetModuleHandleW(nullptr), className, &wc)) {
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className;
    RegisterClassExW(&wc);
  }
  if (!style) style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  const int width = design(designWidth), height = design(designHeight);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Centred in the work area, never above or left of it: an 800-pixel window in a work area from 0
  // to 1920 starts at x 560.
  const int x = work.left + std::max(0L, (work.right - work.left - width) / 2);
  const int y = work.top + std::max(0L, (work.bottom - work.top - height) / 2);
  // self travels as the creation parameter for the window procedure to pick up when the window is
  // created.
  return CreateWindowExW(WS_EX_CONTROLPARENT, className, ToWide(title).c_str(), style, x, y, width, height, nullptr,
                         nullptr, GetModuleHandleW(nullptr), self);
}

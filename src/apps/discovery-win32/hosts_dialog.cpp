/*
 * Creates one popup window on first open and keeps it, hiding rather than destroying it on Close
 * or Esc, so later opens only refill the list and bring it forward. window_proc ties the window to
 * the object through GWLP_USERDATA, and handle routes Add, Remove and list selection. Each change
 * goes through the model, after which the list is refilled from model_.hosts() and show_ gets what
 * changed.
 */
#include "hosts_dialog.h"

// After windows.h (through hosts_dialog.h): the field's hint, EM_SETCUEBANNER.
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "main_window_ids.h"
#include "win32_controls.h"
#include "win32_texts.h"
#include "window_scale.h"

namespace {

constexpr wchar_t kClass[] = L"VantrelHostsDialog";

std::wstring text_of(HWND control) {
  // Room for the terminating zero that GetWindowTextW writes. The string is then cut to the count
  // copied, so an empty field gives an empty string.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

HostsDialog::~HostsDialog() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (own_font_) DeleteObject(font_);
}

void HostsDialog::open(HWND owner, int dpi) {
  if (hwnd_ == nullptr) {
    dpi_ = dpi;
    // A failed creation shows nothing; the next open tries again, since hwnd_ is still null.
    if (!create(owner)) return;
  }
  list_hosts();
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  SetFocus(field_);
}

bool HostsDialog::create(HWND owner) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  type.cbSize = sizeof(type);
  type.lpfnWndProc = &HostsDialog::window_proc;
  type.hInstance = instance;
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  type.lpszClassName = kClass;
  RegisterClassExW(&type);  // fails harmlessly once registered
  RECT owner_area{};
  GetWindowRect(owner, &owner_area);
  const int width = scaled(420, dpi_);
  const int height = scaled(300, dpi_);
  CreateWindowExW(WS_EX_DLGMODALFRAME, kClass, wide(words::kHostsTitle).c_str(),
                  WS_POPUP | WS_CAPTION | WS_SYSMENU, owner_area.left + scaled(40, dpi_),
                  owner_area.top + scaled(40, dpi_), width, height, owner, nullptr, instance, this);
  // window_proc sets hwnd_ while WM_NCCREATE is handled inside CreateWindowExW, so a null hwnd_
  // here means creation failed.
  if (hwnd_ == nullptr) return false;
  note_ = CreateWindowExW(0, L"STATIC", wide(words::kHostsNote).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 0,
                          0, 0, 0, hwnd_, nullptr, instance, nullptr);
  make_label(hwnd_, instance, wide(words::kHostHint));
  field_ = make_control(hwnd_, instance, WS_EX_CLIENTEDGE, L"EDIT", L"", ES_AUTOHSCROLL, ids::kHostField);
  const std::wstring hint = wide(words::kHostHint);
  SendMessageW(field_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(hint.c_str()));
  add_ = make_control(hwnd_, instance, 0, L"BUTTON", wide(words::kAddHost).c_str(), BS_DEFPUSHBUTTON,
                      ids::kAddHost);
  // Created without WS_VISIBLE: add() shows it only while there is a refusal to say.
  refusal_ =
      CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_LEFT, 0, 0, 0, 0, hwnd_,
                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ids::kHostRefusal)), instance, nullptr);
  list_ = make_control(hwnd_, instance, WS_EX_CLIENTEDGE, L"LISTBOX", L"", WS_VSCROLL | LBS_NOTIFY,
                       ids::kHostList);
  remove_ = make_control(hwnd_, instance, 0, L"BUTTON", wide(words::kRemoveHost).c_str(), BS_PUSHBUTTON,
                         ids::kRemoveHost);
  set_font();
  lay_out();
  return true;
}

// A font at dpi_ for every control; the one before goes once no control uses it.
void HostsDialog::set_font() {
  const HFONT old_font = font_;
  // Whether the old font was ours is taken before message_font, after which own_font_ speaks for
  // the new font.
  const bool owned_old = own_font_;
  font_ = message_font(dpi_, own_font_);
  for (HWND control : {note_, field_, add_, refusal_, list_, remove_})
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // Deleted only after every control has the new font, so none is left using a deleted object.
  if (owned_old) DeleteObject(old_font);
}

// Moved to a screen of another scale: the font and the measures of that scale, in the place suggested.
void HostsDialog::on_dpi_changed(int dpi, const RECT& suggested) {
  // A DPI of zero or less is ignored, and the window keeps its font and measures.
  if (dpi <= 0) return;
  dpi_ = dpi;
  set_font();
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  lay_out();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// The note across the top, the field and Add, the refusal under them, the hosts and Remove below.
void HostsDialog::lay_out() {
  RECT area{};
  GetClientRect(hwnd_, &area);
  const int margin = scaled(10, dpi_);
  const int button = scaled(80, dpi_);
  const int row = scaled(24, dpi_);
  // The field and the list take what is left after the button and three margins: a client width of
  // 400 with margin 10 and button 80 gives 290, and the buttons start at x = 310.
  const int wide_part = area.right - 3 * margin - button;
  int top = margin;
  MoveWindow(note_, margin, top, area.right - 2 * margin, 3 * row, FALSE);
  top += 3 * row + margin / 2;
  MoveWindow(field_, margin, top, wide_part, row, FALSE);
  MoveWindow(add_, 2 * margin + wide_part, top, button, row, FALSE);
  top += row + margin / 2;
  MoveWindow(refusal_, margin, top, area.right - 2 * margin, 2 * row, FALSE);
  top += 2 * row;
  // The list fills the rest down to the bottom margin, but is never made shorter than one row in a
  // small window.
  MoveWindow(list_, margin, top, wide_part, std::max(row, static_cast<int>(area.bottom) - top - margin),
             FALSE);
  MoveWindow(remove_, 2 * margin + wide_part, top, button, row, FALSE);
}

LRESULT CALLBACK HostsDialog::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The object arrives as CreateWindowExW's last argument and is stored on the window so later
  // messages find it.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<HostsDialog*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->hwnd_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<HostsDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages that come before WM_NCCREATE find no object and get the default handling.
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  // The window's last message: the handles are cleared so the destructor does not destroy it again
  // and open() creates a new one.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->hwnd_ = self->note_ = self->field_ = self->add_ = self->refusal_ = self->list_ = self->remove_ =
        nullptr;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return self->handle(message, wparam, lparam);
}

LRESULT HostsDialog::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDOK:  // Enter, through IsDialogMessage
        case ids::kAddHost:
          add();
          return 0;
        case ids::kRemoveHost:
          remove_selected();
          return 0;
        case IDCANCEL:  // Esc
          ShowWindow(hwnd_, SW_HIDE);
          return 0;
        case ids::kHostList:
          if (HIWORD(wparam) == LBN_SELCHANGE)
            EnableWindow(remove_, SendMessageW(list_, LB_GETCURSEL, 0, 0) != LB_ERR);
          return 0;
        default:
          break;
      }
      break;
    case WM_CLOSE:  // kept, hidden: the hosts are the model's, and the next open lists them again
      ShowWindow(hwnd_, SW_HIDE);
      return 0;
    case WM_DPICHANGED:
      // The high word of wparam is the new vertical DPI; lparam points to the rectangle Windows
      // suggests for that scale.
      on_dpi_changed(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

void HostsDialog::add() {
  const HostAdded added = model_.add_host(to_utf8(text_of(field_)));
  SetWindowTextW(refusal_, to_utf16(added.refusal).c_str());
  ShowWindow(refusal_, added.refusal.empty() ? SW_HIDE : SW_SHOW);
  // On a refusal the field keeps its text so it can be corrected, and the list stays as it was.
  if (!added.refusal.empty()) return;
  SetWindowTextW(field_, L"");
  list_hosts();
  show_(added.changes);
}

void HostsDialog::remove_selected() {
  const LRESULT index = SendMessageW(list_, LB_GETCURSEL, 0, 0);
  if (index == LB_ERR) return;
  // The list is filled in model_.hosts() order without sorting, so the list index is the index
  // into this vector. An index beyond its end is ignored.
  const std::vector<std::string> hosts = model_.hosts();
  if (static_cast<std::size_t>(index) >= hosts.size()) return;
  const ModelChanges changes = model_.remove_host(hosts[static_cast<std::size_t>(index)]);
  list_hosts();
  show_(changes);
}

void HostsDialog::list_hosts() {
  SendMessageW(list_, LB_RESETCONTENT, 0, 0);
  for (const std::string& host : model_.hosts())
    SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(to_utf16(host).c_str()));
  // Refilling drops the selection, so Remove stays disabled until the next LBN_SELCHANGE.
  EnableWindow(remove_, FALSE);
}

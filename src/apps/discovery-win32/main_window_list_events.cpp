// The main window's part in its list's events: typing starts a find, the mouse drives the tooltip
// that explains a flagged line, and while the note over the empty list shows, the keys and the wheel
// that would move the list scroll the note.
#include "main_window_win32.h"

LRESULT CALLBACK MainWindow::list_proc(HWND list_box, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* window = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(list_box, GWLP_USERDATA));
  switch (message) {
    case WM_CHAR:
      // Typing into the list starts a find with what was typed, instead of the list box's own jump.
      if (wparam >= 0x20 && wparam != 0x7F) {
        window->open_find(static_cast<wchar_t>(wparam));
        return 0;
      }
      break;
    case WM_KEYDOWN:
      if (window->empty_note_.key(wparam)) return 0;
      break;
    case WM_MOUSEWHEEL:
      if (window->empty_note_.wheel(wparam)) return 0;
      break;
    case WM_MOUSEMOVE:
      window->on_list_mouse_move(lparam);
      [[fallthrough]];
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      window->relay_to_tooltip(message, wparam, lparam);
      break;
    default:
      break;
  }
  return CallWindowProcW(window->list_box_proc_, list_box, message, wparam, lparam);
}

void MainWindow::on_list_mouse_move(LPARAM where) {
  const auto hit = static_cast<DWORD>(SendMessageW(list(), LB_ITEMFROMPOINT, 0, where));
  const int item = HIWORD(hit) == 0 ? static_cast<int>(LOWORD(hit)) : -1;
  if (item == tip_item_ || tooltip_ == nullptr) return;
  tip_item_ = item;
  SendMessageW(tooltip_, TTM_POP, 0, 0);  // the next item's tip comes after the usual pause, with its text
}

LRESULT MainWindow::on_notify(const NMHDR& header) {
  if (header.hwndFrom != tooltip_ || header.code != TTN_GETDISPINFOW) return 0;
  auto& info = reinterpret_cast<NMTTDISPINFOW&>(const_cast<NMHDR&>(header));
  POINT at{};
  GetCursorPos(&at);
  ScreenToClient(list(), &at);
  const auto hit = static_cast<DWORD>(SendMessageW(list(), LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y)));
  tip_ = HIWORD(hit) == 0 ? list_.problem_tip(static_cast<int>(LOWORD(hit))) : std::wstring();
  info.lpszText = tip_.data();  // empty: no tip over a line without problems
  return 0;
}

void MainWindow::relay_to_tooltip(UINT message, WPARAM wparam, LPARAM lparam) {
  if (tooltip_ == nullptr) return;
  const DWORD at = GetMessagePos();
  MSG relayed{list(), message, wparam, lparam, static_cast<DWORD>(GetMessageTime()), {}};
  relayed.pt.x = static_cast<short>(LOWORD(at));
  relayed.pt.y = static_cast<short>(HIWORD(at));
  SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

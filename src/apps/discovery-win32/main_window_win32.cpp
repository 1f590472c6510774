#include "main_window_win32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "list_item_drawing.h"
#include "main_window_ids.h"
#include "vantrel/diagnostics.h"
#include "win32_controls.h"
#include "win32_texts.h"

namespace {

constexpr wchar_t kClassName[] = L"VantrelDiscoveryWindow";

// Refresh's "continue": the name and the value are those of the button's callback.
constexpr int kContinue = -4;

void report_failure(const MainWindow::Failure& failure) {
  diag::print(diag::Stream::err, "vantrel-discovery: cannot %s (error %lu)\n", failure.step, failure.code);
}

// The IDI_ICON1 resource at the size Windows wants for `metric`; null (Windows' default icon) without it.
HICON load_icon(HINSTANCE instance, int metric_x, int metric_y) {
  return static_cast<HICON>(LoadImageW(instance, L"IDI_ICON1", IMAGE_ICON, GetSystemMetrics(metric_x),
                                       GetSystemMetrics(metric_y), LR_DEFAULTCOLOR));
}

bool register_class(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hIcon = load_icon(instance, SM_CXICON, SM_CYICON);
  window_class.hIconSm = load_icon(instance, SM_CXSMICON, SM_CYSMICON);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  window_class.lpszClassName = kClassName;
  return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HACCEL make_accelerators() {
  ACCEL keys[] = {
      {FVIRTKEY, VK_F5, ids::kRefresh},
      {FVIRTKEY | FCONTROL, 'C', ids::kCopy},
      {FVIRTKEY | FCONTROL, 'A', ids::kSelectAll},
      {FVIRTKEY | FCONTROL, 'F', ids::kFind},
      {FVIRTKEY | FCONTROL, 'S', ids::kSave},
      {FVIRTKEY | FCONTROL, 'K', ids::kKeepWatching},
      {FVIRTKEY | FCONTROL, 'O', ids::kOpenInventory},
      {FVIRTKEY, VK_ESCAPE, ids::kCloseFind},
  };
  return CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

}  // namespace

MainWindow::MainWindow(WindowModel& model, DiscoverySession& session)
    : model_(model),
      session_(session),
      list_(model),
      hosts_(model, [this](const ModelChanges& changes) { show(changes); }) {}

MainWindow::~MainWindow() {
  model_.stop_hosts();  // they post to the session, which wakes this window
  session_.stop();      // the receiving thread posts to this window: it ends before the window goes
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (accelerators_ != nullptr) DestroyAcceleratorTable(accelerators_);
  if (own_font_) DeleteObject(font_);  // only now that no control uses it
}

bool MainWindow::create(HINSTANCE instance) {
  // Loads comctl32, so that the manifest's common controls 6 (visual styles) apply to the controls.
  // ICC_BAR_CLASSES: the status bar and the tooltips.
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  if (!register_class(instance, &MainWindow::window_proc)) {
    report_failure({"register the window class", GetLastError()});
    return false;
  }
  const int screen_width = GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = GetSystemMetrics(SM_CYSCREEN);
  const int width = screen_width / 4;
  const int height = screen_height / 4;
  // WM_NCCREATE stores `this` in the window, so that its messages reach handle(). A control that cannot
  // be made ends the creation from WM_CREATE, whose failure is recorded there: by the time CreateWindowExW
  // returns, destroying the half-made window has overwritten the last error.
  failure_ = {};
  const HWND made = CreateWindowExW(0, kClassName, texts::kWindowTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                    (screen_width - width) / 2, (screen_height - height) / 2, width, height,
                                    nullptr, nullptr, instance, this);
  if (made == nullptr) {
    if (failure_.step == nullptr) failure_ = {"create the window", GetLastError()};
    report_failure(failure_);
    return false;
  }
  accelerators_ = make_accelerators();
  return true;
}

void MainWindow::start_discovery() {
  session_.start([window = hwnd_] {
    // Runs within start() and on the receiving thread: only posts; the model and the controls are
    // handled when the message comes.
    PostMessageW(window, kRepliesWaiting, 0, 0);
  });
}

bool MainWindow::translate(MSG& message) {
  if (hwnd_ == nullptr) return false;
  // F5 held down acts once: its auto-repeats (the key already down, bit 30) would each probe again.
  if (message.message == WM_KEYDOWN && message.wParam == VK_F5 && (message.lParam & (1L << 30)) != 0)
    return true;
  const HWND hosts = hosts_.window();
  if (hosts != nullptr && (message.hwnd == hosts || IsChild(hosts, message.hwnd)))
    return IsDialogMessageW(hosts, &message) != FALSE;  // Tab, Enter (Add) and Esc there
  if (accelerators_ != nullptr && TranslateAcceleratorW(hwnd_, accelerators_, &message)) return true;
  return IsDialogMessageW(hwnd_, &message) != FALSE;
}

int MainWindow::btn_exit_cb() {
  show(model_.refresh());
  return kContinue;
}

LRESULT CALLBACK MainWindow::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->hwnd_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->hwnd_ = self->refresh_ = self->status_ = self->find_ = self->tooltip_ = nullptr;
    self->list_.attach(nullptr);
    self->empty_note_.detach();
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return self->handle(message, wparam, lparam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      return create_controls(reinterpret_cast<CREATESTRUCTW*>(lparam)->hInstance) ? 0 : -1;
    case WM_SIZE:
      lay_out(LOWORD(lparam), HIWORD(lparam));
      return 0;
    case WM_DPICHANGED:
      on_dpi_changed(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_SETFOCUS:
      if (list() != nullptr) SetFocus(list());
      return 0;
    case WM_COMMAND:
      if (find_ != nullptr && reinterpret_cast<HWND>(lparam) == find_) {
        if (HIWORD(wparam) == EN_CHANGE) find_changed();
        return 0;
      }
      if (HIWORD(wparam) == ids::kFromMenuOrClick || HIWORD(wparam) == ids::kFromAccelerator)
        on_command(LOWORD(wparam));
      return 0;
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wparam) != list()) break;
      show_context_menu(lparam);
      return 0;
    case WM_DROPFILES:
      on_drop(reinterpret_cast<HDROP>(wparam));
      return 0;
    case WM_DRAWITEM:
      if (wparam != ids::kList) break;
      draw_list_item(
          *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam),
          list_.via_words(static_cast<int>(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam)->itemID)));
      return TRUE;
    case WM_NOTIFY:
      return on_notify(*reinterpret_cast<const NMHDR*>(lparam));
    case kRepliesWaiting:
      replies_waiting();
      return 0;
    case WM_TIMER:
      if (on_timer(wparam)) return 0;
      break;
    case WM_CLOSE:
    case WM_DESTROY:
      // Only ends the message loop: the window stays until its owner destroys it, after the session that
      // posts to it has stopped.
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

bool MainWindow::on_timer(UINT_PTR timer) {
  switch (timer) {
    case ids::kRepliesTimer:
      KillTimer(hwnd_, ids::kRepliesTimer);
      replies_waiting();
      return true;
    case ids::kPaceTimer:
      KillTimer(hwnd_, ids::kPaceTimer);
      replies_waiting();
      return true;
    case ids::kClipboardTimer:
      try_copy();
      return true;
    case ids::kSilenceTimer:
      KillTimer(hwnd_, ids::kSilenceTimer);
      show(model_.silence_elapsed());
      return true;
    case ids::kWatchTimer:
      show(model_.watch_elapsed());
      return true;
    default:
      return false;
  }
}

bool MainWindow::create_controls(HINSTANCE instance) {
  dpi_ = window_dpi(hwnd_);
  measures_ = Measures::at(dpi_);
  font_ = message_font(dpi_, own_font_);
  const std::wstring refresh_words = wide(words::kRefresh);
  refresh_ = make_control(hwnd_, instance, 0, L"BUTTON", refresh_words.c_str(), BS_PUSHBUTTON, ids::kRefresh);
  if (refresh_ == nullptr) return failed("create the window's Refresh button");
  // Created in the Tab order: button, list, find field.
  if (!create_list(instance)) return false;
  make_label(hwnd_, instance, wide(words::kFind));
  find_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0, 0,
                          hwnd_, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ids::kFindField)), instance,
                          nullptr);
  if (find_ == nullptr) return failed("create the window's find field");
  const std::wstring hint = wide(words::kFindHint);
  SendMessageW(find_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(hint.c_str()));
  // SBARS_TOOLTIPS with SBT_TOOLTIPS text: the tooltip shows the whole text when the line is cut.
  status_ =
      CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_TOOLTIPS, 0, 0, 0, 0, hwnd_,
                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ids::kStatus)), instance, nullptr);
  if (status_ == nullptr) return failed("create the window's status line");
  create_tooltip(instance);
  apply_scale();
  DragAcceptFiles(hwnd_, TRUE);  // a plan file dropped on the window is opened as the inventory
  // Laid out now, not only on the WM_SIZE that ShowWindow sends once the window is already visible:
  // nobody sees the window with its controls half placed.
  lay_out();
  show_status();
  return true;
}

bool MainWindow::create_list(HINSTANCE instance) {
  // Owner-drawn for the warning marks; the strings stay in the control, so that LB_GETTEXT gives every
  // line exactly. WS_CLIPCHILDREN: the list's painting leaves the note on it alone.
  make_label(hwnd_, instance, wide(words::kListName));
  const HWND list_box = make_control(hwnd_, instance, WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                                     WS_VSCROLL | WS_HSCROLL | WS_CLIPCHILDREN | LBS_NOINTEGRALHEIGHT |
                                         LBS_EXTENDEDSEL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY,
                                     ids::kList);
  if (list_box == nullptr) return failed("create the window's list");
  list_.attach(list_box);
  if (!empty_note_.create(list_box, instance, font_, measures_.margin))
    return failed("create the empty list's note");
  // Subclassed by replacing its procedure, not with SetWindowSubclass: Wine looks that one's data up in
  // the wineserver for every message, which made a refill of 10,000 lines take seconds instead of 30 ms.
  SetWindowLongPtrW(list_box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  list_box_proc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(list_box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::list_proc)));
  return true;
}

// The tooltip asks for its text each time it shows (TTN_GETDISPINFOW): that of the item under the mouse.
void MainWindow::create_tooltip(HINSTANCE instance) {
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                             instance, nullptr);
  if (tooltip_ == nullptr) return;
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND;  // list_proc relays the mouse to it (TTF_SUBCLASS costs as above)
  tool.hwnd = hwnd_;
  tool.uId = reinterpret_cast<UINT_PTR>(list());
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

bool MainWindow::failed(const char* step) {
  failure_ = {step, GetLastError()};
  return false;
}

void MainWindow::lay_out(int width, int height) {
  if (refresh_ == nullptr || list() == nullptr || status_ == nullptr) return;
  // The status bar places itself along the window's foot; the button keeps its size, centred at the top;
  // the list takes the rest, inside the margins and a gap above the status line.
  SendMessageW(status_, WM_SIZE, 0, 0);
  RECT status{};
  GetWindowRect(status_, &status);
  const int status_height = status.bottom - status.top;
  const int margin = measures_.margin;
  const int gap = measures_.gap;
  const int list_top = margin + button_.cy + gap;
  const int find_room = find_open_ ? find_height_ + gap : 0;  // the open find field, below the list
  const int list_height = std::max(0, height - status_height - gap - list_top - find_room);
  const int inner_width = std::max(0, width - 2 * margin);
  MoveWindow(refresh_, (width - button_.cx) / 2, margin, button_.cx, button_.cy, TRUE);
  MoveWindow(list(), margin, list_top, inner_width, list_height, TRUE);
  empty_note_.fit();
  if (find_ != nullptr)
    MoveWindow(find_, margin, list_top + list_height + gap, inner_width, find_height_, TRUE);
}

void MainWindow::lay_out() {
  RECT client{};
  GetClientRect(hwnd_, &client);
  lay_out(client.right, client.bottom);
}

// In the order ModelChanges names them: the list first, so that the status line counts what is shown.
void MainWindow::show(const ModelChanges& changes) {
  if (changes.cleared) list_.clear();
  if (changes.inventory) list_.forget_widths();  // every line's words changed
  if (changes.new_rows > 0) list_.add_rows(changes.first_new, changes.new_rows);
  if (!changes.reflagged.empty()) list_.reflag(changes.reflagged);
  if (!changes.missing_changed.empty() && !changes.view) list_.show_missing(changes.missing_changed);
  if (changes.view && changes.narrowed) {
    list_.narrow(*changes.narrowed);
  } else if (changes.view) {
    list_.refill();
  }
  if (changes.status) show_status();
  if (changes.silence_timer_ms && hwnd_ != nullptr)
    SetTimer(hwnd_, ids::kSilenceTimer, static_cast<UINT>(*changes.silence_timer_ms), nullptr);
  if (changes.watch_timer_ms == 0 && hwnd_ != nullptr) KillTimer(hwnd_, ids::kWatchTimer);
  if (changes.watch_timer_ms.value_or(0) > 0 && hwnd_ != nullptr)  // setting it again restarts it
    SetTimer(hwnd_, ids::kWatchTimer, static_cast<UINT>(*changes.watch_timer_ms), nullptr);
}

// The line (cut where it does not fit), and the whole of it, one item per line, as its tooltip; while the
// list is empty, the problems in full over it.
void MainWindow::show_status() {
  if (status_ == nullptr) return;
  const StatusText text = model_.status_text();
  const std::wstring line = to_utf16(text.line);
  const std::wstring details = to_utf16(text.details);
  SendMessageW(status_, SB_SETTEXTW, MAKEWPARAM(0, SBT_TOOLTIPS), reinterpret_cast<LPARAM>(line.c_str()));
  SendMessageW(status_, SB_SETTIPTEXTW, 0, reinterpret_cast<LPARAM>(details.c_str()));
  empty_note_.set_text(to_utf16(text.empty_list));
}

void MainWindow::replies_waiting() {
  const auto delay = pacer_.delay(PumpPacer::Clock::now(), session_.replies_flowing());
  if (delay.count() > 0) {  // a trickle: wait for the pace timer (setting it again only moves it)
    SetTimer(hwnd_, ids::kPaceTimer, static_cast<UINT>(delay.count()), nullptr);
    return;
  }
  const ModelChanges changes = model_.pump();
  pacer_.pumped(changes, PumpPacer::Clock::now());
  show(changes);
  if (!changes.more) return;
  // More wait. A posted message is taken before input and painting, so posting the next slice at once
  // would leave a flood's window unpainted and deaf until the flood ends. Paint now; while input waits,
  // a timer (taken after input) brings the next slice instead.
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  if (HIWORD(GetQueueStatus(QS_INPUT)) != 0) {
    SetTimer(hwnd_, ids::kRepliesTimer, USER_TIMER_MINIMUM, nullptr);
  } else {
    PostMessageW(hwnd_, kRepliesWaiting, 0, 0);
  }
}

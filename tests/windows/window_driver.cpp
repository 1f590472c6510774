// Drives vantrel-discovery.exe from outside, the way a person would, through the Win32 API only: finds the
// window by its title, checks its placement and layout, waits for the devices and the status line, copies
// (keys and menu, and while the clipboard is held), refreshes (button and F5), and closes it. With
// DEVICES 0 it only waits for the status line to say TEXT, then closes the window. With --find it also
// checks the list as a view: sorted by address, narrowed by a find of TEXT to N lines (Ctrl+F, typing,
// Esc, Refresh keeping it), and saved through the save dialog into DIR (list.json sorted by address,
// list.csv while the find is open, "list" without an extension as list.txt, then again, asked before
// replacing it); it prints how long a re-filter and a sort took, and the problem marks of the flagged
// lines. --only views: those checks alone. --only f5: F5 held down, then pressed twice, nothing else.
// --only close: once the devices and the status line are there, only the close, which must end the
// process within kPromptExitMs. --tool-stdout unread: the tool's standard output is a pipe that nobody
// reads. With --stop-receiving it only closes the window's discovery socket under it (its handle, from
// the tool's standard output, closed in the tool's process), waits for the status line to hold TEXT,
// presses Refresh and waits for the devices again. With --reason, the empty list must first come to say
// TEXT in its note (why it is empty) with no row in it; with DEVICES 0 the note's text is then printed, and
// otherwise the note must go once the devices are listed. With --watch GONE --watch-back BACK it turns
// Keep watching on with Ctrl+K, waits for the status line to hold GONE and prints each row's state
// ("state gone <line>"), then for BACK and prints them again, then turns the watch off through the
// menu's command. With --inventory PLAN --planned TEXT it opens PLAN (a Windows path) through Ctrl+O's
// dialog, waits for the status line to hold TEXT, prints each row's inventory state and text
// ("inventory missing missing: S-3 (Gate C)"), with --save DIR saves the list as DIR\\inventory.txt, then
// closes the inventory through the menu's command and checks that the plain list is back. With
// --plan-find TEXT it first types TEXT into the find (Ctrl+F, one character more each time), printing how
// long each keystroke's re-filter took, and closes the find. With --refused-plan PLAN it then opens PLAN,
// which the window must refuse: its message is printed ("refused plan: ...") and the list must stay.
// With DEVICES 0, --reason and --shrink-to WxH, the window is then made W x H, so that the note is taller
// than the list: it must scroll to its last line by its scroll bar, End and Home, and the wheel, and the
// list's focus outline must not show on it. With DEVICES 0 and --dpi N, the window is told it is on a
// screen of N dpi (WM_DPICHANGED): it must take the place suggested and scale its font and measures, and
// be as it was when told 96 again.
//
//   window_driver.exe TOOL.exe DEVICES [--tool-stdout FILE|unread] [--tool-stderr FILE] [--status TEXT]
//                     [--find TEXT --found N] [--save DIR] [--only views|f5|close] [--stop-receiving TEXT]
//                     [--reason TEXT] [--watch GONE --watch-back BACK] [--inventory PLAN --planned TEXT
//                     [--plan-find TEXT] [--refused-plan PLAN]] [--shrink-to WxH] [--dpi N]
//
// Standard output: the listed lines (UTF-8), one per line, in list order; with DEVICES 0 and --reason,
// the empty list's note as it reads. Standard error: each step, then
// "window_driver: PASS" or "window_driver: FAIL: <why>". Exit code 0 passed, 1 failed, 2 bad arguments.
// The tool's standard output and error go to the files given, or to this program's standard error.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "dpi_changed.h"
#include "screen_look.h"
#include "utf8_text.h"
#include "vantrel/product.h"
#include "window_words.h"

namespace {

constexpr wchar_t kTitle[] = L"" VANTREL_WINDOW_TITLE;
constexpr int kMargin = layout::kMargin;  // around the button and the list, in the window's client area
constexpr int kGap = layout::kGap;        // between the button, the list, the find field and the status line
constexpr int kDefaultDpi = 96;           // the scale those are given at (100 %)
constexpr int kSizeSlack = 4;             // pixels the window's size and place may be off (frame rounding)
constexpr DWORD kReplyMs = 5000;          // longest wait for something the window does on its own
// Longest wait for the window to answer one message: a refill of 10,000 lines under Wine on a loaded
// machine keeps it busy for seconds.
constexpr DWORD kAnswerMs = 30000;
constexpr DWORD kAppearMs = 30000;  // for the window to show up (a fresh Wine prefix starts slowly)
constexpr DWORD kFillMs = 60000;    // for the devices to be listed (thousands, on a busy machine)
constexpr DWORD kExitMs = 15000;    // for the process to end after WM_CLOSE
// For the process to end after WM_CLOSE with --only close: the window's own end is bounded (its output
// waits half a second for a stalled stream); the rest is Wine's, some 2 s on a busy machine.
constexpr DWORD kPromptExitMs = 5000;
constexpr wchar_t kUnread[] = L"unread";  // --tool-stdout: a pipe nobody reads

void step(const std::string& what) {
  std::fprintf(stderr, "window_driver: %s\n", what.c_str());
  std::fflush(stderr);
}

// A failed check: says what, and ends the run.
struct Failure {
  std::string why;
};

void check(bool condition, const std::string& why) {
  if (!condition) throw Failure{why};
}

std::string px(long value) {
  return std::to_string(value);
}

// ---- The window, seen from outside -------------------------------------------------------------------

// A message the window must answer within `ms`; fails the run when it does not. A window busy for
// seconds counts as hung to SMTO_ABORTIFHUNG: only the time limit decides here.
LRESULT ask(HWND window, UINT message, WPARAM wparam = 0, LPARAM lparam = 0, DWORD ms = kAnswerMs) {
  DWORD_PTR result = 0;
  const LRESULT answered = SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL, ms, &result);
  check(answered != 0, "the window did not answer message " + std::to_string(message) + " (error " +
                           std::to_string(GetLastError()) + ")");
  return static_cast<LRESULT>(result);
}

std::wstring class_of(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring text_of(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

bool same_class(const std::wstring& actual, const wchar_t* wanted) {
  return _wcsicmp(actual.c_str(), wanted) == 0;
}

struct Controls {
  HWND refresh = nullptr;
  HWND list = nullptr;
  HWND status = nullptr;
  int buttons = 0;
  int lists = 0;
  int status_bars = 0;
};

BOOL CALLBACK note_control(HWND child, LPARAM into) {
  auto* controls = reinterpret_cast<Controls*>(into);
  const std::wstring name = class_of(child);
  if (same_class(name, L"Button")) {
    ++controls->buttons;
    if (text_of(child) == L"Refresh") controls->refresh = child;
  }
  if (same_class(name, L"ListBox")) {
    ++controls->lists;
    controls->list = child;
  }
  if (same_class(name, L"msctls_statusbar32")) {
    ++controls->status_bars;
    controls->status = child;
  }
  return TRUE;
}

// A rectangle in the client coordinates of `parent`.
RECT rect_in(HWND parent, HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

RECT client_of(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

// A control's whole text: the status line's, the empty list's note. WM_GETTEXT, unlike a status bar's own
// messages, is carried across processes.
std::wstring full_text(HWND control) {
  const auto length = static_cast<std::size_t>(ask(control, WM_GETTEXTLENGTH));
  std::wstring text(length + 1, L'\0');
  const auto got = static_cast<std::size_t>(
      ask(control, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data())));
  text.resize(std::min(got, length));
  return text;
}

int count_of(HWND list) {
  return static_cast<int>(ask(list, LB_GETCOUNT));
}

std::vector<std::wstring> lines_of(HWND list) {
  std::vector<std::wstring> lines;
  const int count = count_of(list);
  for (int row = 0; row < count; ++row) {
    const LRESULT length = ask(list, LB_GETTEXTLEN, static_cast<WPARAM>(row));
    check(length != LB_ERR, "LB_GETTEXTLEN failed for row " + std::to_string(row));
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got =
        ask(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
    check(got == length,
          "LB_GETTEXT gave " + std::to_string(got) + " characters, LB_GETTEXTLEN " + std::to_string(length));
    text.resize(static_cast<std::size_t>(got));
    lines.push_back(text);
  }
  return lines;
}

// ---- The process ------------------------------------------------------------------------------------

struct Options {
  std::wstring tool;
  int devices = 0;  // 0: only the status line is looked at
  std::wstring tool_stdout;
  std::wstring tool_stderr;
  std::wstring status;  // a text the status line must come to hold
  std::wstring find;    // a text that narrows the list to `found` lines; empty: no view checks
  int found = -1;
  std::wstring save_dir;
  bool only_views = false;    // skips the copy, clipboard and Refresh checks (a big list's view is timed)
  bool only_f5 = false;       // only F5 held down, then pressed twice, with pauses the probes can be told by
  std::wstring stopped;       // with --stop-receiving: what the status line says once receiving failed
  bool only_close = false;    // after the devices and the status line, only the close, timed
  std::wstring reason;        // a text the empty list's note must come to hold; empty: not looked at
  std::wstring watch_gone;    // with --watch: what the status line says once a watched device is gone
  std::wstring watch_back;    // and once it is back
  std::wstring inventory;     // with --inventory: the plan file to open
  std::wstring planned;       // and what the status line says once it is open
  std::wstring plan_find;     // typed into the find with the plan open, each keystroke timed
  std::wstring refused_plan;  // with --inventory: a plan opened next that the window must refuse
  SIZE shrink{};              // with --reason: the window's size at which the note must scroll
  int dpi = 0;                // a scale the window is told it has, then 96 again; 0: none
};

// "WIDTHxHEIGHT"; false when it is not that.
bool parse_size(const wchar_t* text, SIZE& size) {
  wchar_t* end = nullptr;
  size.cx = std::wcstol(text, &end, 10);
  if (*end != L'x') return false;
  size.cy = std::wcstol(end + 1, &end, 10);
  return *end == L'\0' && size.cx > 0 && size.cy > 0;
}

bool parse(int argc, wchar_t** argv, Options& options) {
  if (argc < 3) return false;
  options.tool = argv[1];
  wchar_t* end = nullptr;
  options.devices = static_cast<int>(std::wcstol(argv[2], &end, 10));
  if (*end != L'\0' || options.devices < 0) return false;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::wstring flag = argv[i];
    if (flag == L"--tool-stdout") {
      options.tool_stdout = argv[i + 1];
    } else if (flag == L"--tool-stderr") {
      options.tool_stderr = argv[i + 1];
    } else if (flag == L"--reason") {
      options.reason = argv[i + 1];
    } else if (flag == L"--status") {
      options.status = argv[i + 1];
    } else if (flag == L"--find") {
      options.find = argv[i + 1];
    } else if (flag == L"--found") {
      options.found = static_cast<int>(std::wcstol(argv[i + 1], &end, 10));
      if (*end != L'\0' || options.found < 0) return false;
    } else if (flag == L"--save") {
      options.save_dir = argv[i + 1];
    } else if (flag == L"--only" && std::wstring(argv[i + 1]) == L"views") {
      options.only_views = true;
    } else if (flag == L"--only" && std::wstring(argv[i + 1]) == L"f5") {
      options.only_f5 = true;
    } else if (flag == L"--stop-receiving") {
      options.stopped = argv[i + 1];
    } else if (flag == L"--watch") {
      options.watch_gone = argv[i + 1];
    } else if (flag == L"--watch-back") {
      options.watch_back = argv[i + 1];
    } else if (flag == L"--inventory") {
      options.inventory = argv[i + 1];
    } else if (flag == L"--planned") {
      options.planned = argv[i + 1];
    } else if (flag == L"--plan-find") {
      options.plan_find = argv[i + 1];
    } else if (flag == L"--refused-plan") {
      options.refused_plan = argv[i + 1];
    } else if (flag == L"--only" && std::wstring(argv[i + 1]) == L"close") {
      options.only_close = true;
    } else if (flag == L"--shrink-to") {
      if (!parse_size(argv[i + 1], options.shrink)) return false;
    } else if (flag == L"--dpi") {
      options.dpi = static_cast<int>(std::wcstol(argv[i + 1], &end, 10));
      if (*end != L'\0' || options.dpi <= 0) return false;
    } else {
      return false;
    }
  }
  return (argc - 3) % 2 == 0 && options.find.empty() == (options.found < 0) &&
         options.watch_gone.empty() == options.watch_back.empty() &&
         options.inventory.empty() == options.planned.empty() &&
         (options.refused_plan.empty() || !options.inventory.empty()) &&
         (options.shrink.cx == 0 || !options.reason.empty());
}

// An inheritable handle for the tool's output: the file, or this program's standard error.
HANDLE output_for_tool(const std::wstring& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!path.empty()) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  HANDLE copy = INVALID_HANDLE_VALUE;
  DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &copy, 0, TRUE,
                  DUPLICATE_SAME_ACCESS);
  return copy;
}

class Tool {
 public:
  explicit Tool(const Options& options) {
    HANDLE out = options.tool_stdout == kUnread ? unread_pipe() : output_for_tool(options.tool_stdout);
    HANDLE err = output_for_tool(options.tool_stderr);
    check(out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE, "cannot open the tool's output files");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::wstring command = L"\"" + options.tool + L"\"";
    const BOOL started = CreateProcessW(options.tool.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process_);
    const DWORD error = GetLastError();
    CloseHandle(out);
    CloseHandle(err);
    check(started != FALSE, "CreateProcessW failed with error " + std::to_string(error));
  }
  ~Tool() {
    if (unread_ != nullptr) CloseHandle(unread_);
    if (process_.hProcess == nullptr) return;
    if (running()) TerminateProcess(process_.hProcess, 99);  // a failed run must not leave it behind
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  Tool(const Tool&) = delete;
  Tool& operator=(const Tool&) = delete;

  DWORD id() const { return process_.dwProcessId; }
  HANDLE process() const { return process_.hProcess; }
  bool running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

  // The exit code, or a failure when it does not end within `ms`.
  DWORD wait_for_exit(DWORD ms) const {
    check(WaitForSingleObject(process_.hProcess, ms) == WAIT_OBJECT_0,
          "the tool did not end within " + std::to_string(ms) + " ms after WM_CLOSE");
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  // The write end, inheritable, for the tool; this side keeps the read end and never reads it.
  HANDLE unread_pipe() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write_end = INVALID_HANDLE_VALUE;
    if (!CreatePipe(&unread_, &write_end, &inherit, 0)) return INVALID_HANDLE_VALUE;
    SetHandleInformation(unread_, HANDLE_FLAG_INHERIT, 0);
    return write_end;
  }

  PROCESS_INFORMATION process_{};
  HANDLE unread_ = nullptr;  // the read end of an unread standard output, held until the tool is gone
};

// Polls `done` every 20 ms until it is true, the tool ends, or `ms` pass.
template <typename Done>
bool wait_until(const Tool& tool, DWORD ms, Done done) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  while (!done()) {
    check(tool.running(), "the tool ended by itself");
    if (GetTickCount64() >= deadline) return false;
    Sleep(20);
  }
  return true;
}

// ---- Keyboard and clipboard ---------------------------------------------------------------------------

// Real key strokes, as typed, to the foreground window: they reach it through its message loop,
// accelerators and all.
void type_keys(const std::vector<WORD>& held, WORD key) {
  std::vector<INPUT> strokes;
  auto stroke = [&strokes](WORD code, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    strokes.push_back(input);
  };
  for (const WORD modifier : held) stroke(modifier, false);
  stroke(key, false);
  stroke(key, true);
  for (auto modifier = held.rbegin(); modifier != held.rend(); ++modifier) stroke(*modifier, true);
  const UINT sent = SendInput(static_cast<UINT>(strokes.size()), strokes.data(), sizeof(INPUT));
  check(sent == strokes.size(), "SendInput failed with error " + std::to_string(GetLastError()));
}

// A key held down for `repeats` auto-repeats: key-downs 30 ms apart, the system marking each after the
// first as repeated (the key already down), then the key-up.
void hold_key(WORD key, int repeats) {
  INPUT stroke{};
  stroke.type = INPUT_KEYBOARD;
  stroke.ki.wVk = key;
  for (int down = 0; down <= repeats; ++down) {
    check(SendInput(1, &stroke, sizeof(INPUT)) == 1,
          "SendInput failed with error " + std::to_string(GetLastError()));
    Sleep(30);
  }
  stroke.ki.dwFlags = KEYEVENTF_KEYUP;
  check(SendInput(1, &stroke, sizeof(INPUT)) == 1,
        "SendInput failed with error " + std::to_string(GetLastError()));
}

// A right click at `where` (screen coordinates), as the mouse would make it.
void right_click(POINT where) {
  SetCursorPos(where.x, where.y);
  INPUT clicks[2] = {};
  for (INPUT& click : clicks) click.type = INPUT_MOUSE;
  clicks[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
  clicks[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
  check(SendInput(2, clicks, sizeof(INPUT)) == 2,
        "SendInput (mouse) failed with error " + std::to_string(GetLastError()));
}

// The clipboard is read only once its content has changed and nobody holds it open: opening it while
// the window tries to write it would make the window's copy fail (as polling it once did).
bool clipboard_free() {
  return GetOpenClipboardWindow() == nullptr;
}

// Opens the clipboard for this process once nobody else holds it; fails the run when it cannot.
void open_clipboard(const Tool& tool) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    wait_until(tool, kReplyMs, clipboard_free);
    if (OpenClipboard(nullptr)) return;
  }
  check(false, "cannot open the clipboard (error " + std::to_string(GetLastError()) + ")");
}

// The text on the clipboard, read once.
std::wstring clipboard_text(const Tool& tool) {
  open_clipboard(tool);
  std::wstring text;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data != nullptr) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// The clipboard's text once a copy after `before` (a GetClipboardSequenceNumber) has landed; empty when
// none lands within kReplyMs.
std::wstring copied_since(const Tool& tool, DWORD before) {
  const bool changed =
      wait_until(tool, kReplyMs, [&] { return GetClipboardSequenceNumber() != before && clipboard_free(); });
  return changed ? clipboard_text(tool) : std::wstring();
}

// Empties the clipboard; its sequence number after.
DWORD clear_clipboard(const Tool& tool) {
  open_clipboard(tool);
  EmptyClipboard();
  CloseClipboard();
  return GetClipboardSequenceNumber();
}

// ---- The checks -------------------------------------------------------------------------------------

HWND find_window(const Tool& tool) {
  HWND window = nullptr;
  const bool found = wait_until(tool, kAppearMs, [&] {
    window = FindWindowW(nullptr, kTitle);
    return window != nullptr && IsWindowVisible(window);
  });
  check(found, "no visible window titled \"" VANTREL_WINDOW_TITLE "\"");
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  check(owner == tool.id(), "the window titled so belongs to another process");
  // Visible is not yet finished: ShowWindow lays the window out again while it already shows. A sent
  // message is answered only once the window's thread is back in its message loop.
  ask(window, WM_NULL);
  return window;
}

Controls find_controls(HWND window) {
  Controls controls;
  EnumChildWindows(window, note_control, reinterpret_cast<LPARAM>(&controls));
  check(controls.refresh != nullptr, "no button labelled \"Refresh\"");
  check(controls.buttons == 1 && controls.lists == 1 && controls.status_bars == 1,
        "want one button, one list box and one status bar, found " + std::to_string(controls.buttons) + ", " +
            std::to_string(controls.lists) + " and " + std::to_string(controls.status_bars));
  const auto style = static_cast<DWORD>(GetWindowLongW(controls.list, GWL_STYLE));
  // Scroll bar styles come and go as Windows shows and hides the bars; these stay.
  const DWORD wanted = LBS_NOINTEGRALHEIGHT | LBS_EXTENDEDSEL;
  check((style & wanted) == wanted, "the list box lacks extended selection or free height");
  return controls;
}

bool running_on_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Windows tells another process a class's icons; Wine answers 0 without an error. There the program's
// own icon group is checked instead (the Linux test looks at the icon on the X window).
void check_icon(HWND window, const std::wstring& tool) {
  if (!running_on_wine()) {
    check(GetClassLongPtrW(window, GCLP_HICON) != 0 && GetClassLongPtrW(window, GCLP_HICONSM) != 0,
          "the window class has no icon (IDI_ICON1)");
    return;
  }
  HMODULE image =
      LoadLibraryExW(tool.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  const bool carried = image != nullptr && FindResourceW(image, L"IDI_ICON1", RT_GROUP_ICON) != nullptr;
  if (image != nullptr) FreeLibrary(image);
  check(carried, "the program carries no icon group named IDI_ICON1");
}

void check_placement(HWND window) {
  const long screen_width = GetSystemMetrics(SM_CXSCREEN);
  const long screen_height = GetSystemMetrics(SM_CYSCREEN);
  RECT frame{};
  GetWindowRect(window, &frame);
  const long width = frame.right - frame.left;
  const long height = frame.bottom - frame.top;
  const std::string seen = px(width) + "x" + px(height) + "+" + px(frame.left) + "+" + px(frame.top) +
                           " on a screen of " + px(screen_width) + "x" + px(screen_height);
  check(std::labs(width - screen_width / 4) <= kSizeSlack &&
            std::labs(height - screen_height / 4) <= kSizeSlack,
        "the window is not a quarter of the screen: " + seen);
  check(std::labs(frame.left + frame.right - screen_width) <= kSizeSlack &&
            std::labs(frame.top + frame.bottom - screen_height) <= kSizeSlack,
        "the window is not centred: " + seen);
  step("window " + seen);
}

// The button centred at the top at its own size; the status line along the foot; the list between them
// filling the rest, inside the margins and a gap above the status line.
// The measures are those of the window's scale, `dpi`.
void check_layout(HWND window, const Controls& controls, int dpi = kDefaultDpi) {
  const long margin = MulDiv(kMargin, dpi, kDefaultDpi);
  const long gap = MulDiv(kGap, dpi, kDefaultDpi);
  const RECT client = client_of(window);
  const RECT button = rect_in(window, controls.refresh);
  const RECT list = rect_in(window, controls.list);
  const RECT status = rect_in(window, controls.status);
  const std::string seen = "button " + px(button.left) + "," + px(button.top) + "-" + px(button.right) + "," +
                           px(button.bottom) + ", list " + px(list.left) + "," + px(list.top) + "-" +
                           px(list.right) + "," + px(list.bottom) + ", status " + px(status.left) + "," +
                           px(status.top) + "-" + px(status.right) + "," + px(status.bottom) + " in " +
                           px(client.right) + "x" + px(client.bottom);
  check(button.top == margin, "the button is not at the top margin: " + seen);
  check(std::labs(button.left + button.right - client.right) <= 1, "the button is not centred: " + seen);
  check(button.bottom - button.top > 2 * margin && button.right - button.left > button.bottom - button.top,
        "the button is not its text plus the padding: " + seen);
  check(list.top == button.bottom + gap, "the list does not start below the button: " + seen);
  check(status.left == 0 && status.right == client.right && status.bottom == client.bottom &&
            status.bottom - status.top > 0,
        "the status line does not span the window's foot: " + seen);
  check(list.left == margin && client.right - list.right == margin && status.top - list.bottom == gap,
        "the list does not fill the client area inside the margins, above the status line: " + seen);
  step("layout " + seen);
}

// Layout redone on a resize: the list takes the new room, the button keeps its size and stays centred.
void check_resize(HWND window, const Controls& controls) {
  const RECT before_client = client_of(window);
  const RECT before_button = rect_in(window, controls.refresh);
  const RECT before_list = rect_in(window, controls.list);
  RECT frame{};
  GetWindowRect(window, &frame);
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + 200, frame.bottom - frame.top + 150,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT client = client_of(window);
  const RECT button = rect_in(window, controls.refresh);
  const RECT list = rect_in(window, controls.list);
  const long grew_x = client.right - before_client.right;
  const long grew_y = client.bottom - before_client.bottom;
  check(grew_x > 0 && grew_y > 0, "the window did not grow");
  check(list.right - list.left == before_list.right - before_list.left + grew_x &&
            list.bottom - list.top == before_list.bottom - before_list.top + grew_y,
        "the list did not grow with the window");
  check(button.right - button.left == before_button.right - before_button.left &&
            button.bottom - button.top == before_button.bottom - before_button.top,
        "the button changed its size");
  check_layout(window, controls);
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::vector<std::wstring> wait_for_devices(const Tool& tool, HWND list, int devices,
                                           const std::string& when) {
  const bool filled = wait_until(tool, kFillMs, [&] { return count_of(list) >= devices; });
  check(filled, when + ": the list holds " + std::to_string(count_of(list)) + " lines, want " +
                    std::to_string(devices));
  Sleep(500);  // a repeat or a stray line would show up by now
  std::vector<std::wstring> lines = lines_of(list);
  check(static_cast<int>(lines.size()) == devices, when + ": the list holds " + std::to_string(lines.size()) +
                                                       " lines, want " + std::to_string(devices));
  check(ask(list, LB_GETHORIZONTALEXTENT) > 0, when + ": no horizontal extent set for the lines");
  return lines;
}

std::vector<std::wstring> sorted(std::vector<std::wstring> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::wstring joined(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? L"\r\n" : L"") + lines[i];
  return text;
}

// Ctrl+C, and what it put on the clipboard.
std::wstring copy_with_keys(const Tool& tool, HWND window) {
  const DWORD before = clear_clipboard(tool);
  SetForegroundWindow(window);
  type_keys({VK_CONTROL}, 'C');
  return copied_since(tool, before);
}

// Ctrl+C with the first and last lines selected (chosen last-first) copies them in list order; Ctrl+A
// selects every line, and Ctrl+C then copies them all.
void check_copy(const Tool& tool, HWND window, HWND list, const std::vector<std::wstring>& lines) {
  ask(list, LB_SETSEL, FALSE, -1);
  ask(list, LB_SETSEL, TRUE, static_cast<LPARAM>(lines.size() - 1));
  ask(list, LB_SETSEL, TRUE, 0);
  std::vector<std::wstring> wanted = {lines.front()};
  if (lines.size() > 1) wanted.push_back(lines.back());
  std::wstring copied = copy_with_keys(tool, window);
  check(copied == joined(wanted),
        "Ctrl+C copied \"" + utf8(copied) + "\", want \"" + utf8(joined(wanted)) + "\"");
  step("Ctrl+C copied the selected lines in list order");

  ask(list, LB_SETSEL, FALSE, -1);
  SetForegroundWindow(window);
  type_keys({VK_CONTROL}, 'A');
  const auto count = static_cast<LRESULT>(lines.size());
  const bool all = wait_until(tool, kReplyMs, [&] { return ask(list, LB_GETSELCOUNT) == count; });
  check(all, "Ctrl+A selected " + std::to_string(ask(list, LB_GETSELCOUNT)) + " lines, want all");
  copied = copy_with_keys(tool, window);
  check(copied == joined(lines), "Ctrl+A, Ctrl+C did not copy every line in list order");
  step("Ctrl+A, Ctrl+C copied every line");
}

// The list's right-click menu with nothing selected: "Copy all" copies every line ("Copy" is greyed).
void check_context_menu(const Tool& tool, HWND window, HWND list, const std::vector<std::wstring>& lines) {
  ask(list, LB_SETSEL, FALSE, -1);
  const DWORD before = clear_clipboard(tool);
  RECT area{};
  GetWindowRect(list, &area);
  SetForegroundWindow(window);
  right_click({(area.left + area.right) / 2, (area.top + area.bottom) / 2});
  Sleep(300);  // the menu opens
  // The open menu takes the keys (a change of foreground now would close it). Greyed items are
  // highlighted too, so "Copy all" is the second.
  type_keys({}, VK_DOWN);
  type_keys({}, VK_DOWN);
  type_keys({}, VK_RETURN);
  const std::wstring copied = copied_since(tool, before);
  check(copied == joined(lines), "the right-click menu's \"Copy all\" copied \"" + utf8(copied) + "\"");
  step("right-click menu: Copy all copied every line");
}

// A top-level window of the tool's process of class `window_class`, visible; null when there is none.
HWND window_of(const Tool& tool, const wchar_t* window_class) {
  struct Search {
    DWORD process;
    const wchar_t* window_class;
    HWND found = nullptr;
  } search{tool.id(), window_class};
  EnumWindows(
      [](HWND window, LPARAM into) -> BOOL {
        auto* wanted = reinterpret_cast<Search*>(into);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != wanted->process || !IsWindowVisible(window) ||
            !same_class(class_of(window), wanted->window_class))
          return TRUE;
        wanted->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The texts of a dialog's static controls, one after the other.
std::wstring dialog_text(HWND dialog) {
  std::wstring text;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!same_class(class_of(child), L"Static")) continue;
    wchar_t part[1024] = {};
    GetWindowTextW(child, part, 1024);
    text += part;
  }
  return text;
}

// "Copy all" asked for while this process holds the clipboard. The command is sent, not typed, so that
// the window's first attempt surely meets the held clipboard: SendMessage returns after it.
constexpr WPARAM kCopyAllCommand = 103;  // the window's id of "Copy all"
constexpr DWORD kBriefHoldMs = 100;      // a clipboard manager's moment: the window must outlast it

void copy_all_while_held(const Tool& tool, HWND window) {
  open_clipboard(tool);
  EmptyClipboard();
  ask(window, WM_COMMAND, kCopyAllCommand);
}

// Held for a moment, then let go: the window tries again and the copy lands.
void check_copy_outlasts_a_held_clipboard(const Tool& tool, HWND window,
                                          const std::vector<std::wstring>& lines) {
  copy_all_while_held(tool, window);
  Sleep(kBriefHoldMs);
  CloseClipboard();
  // Text on the clipboard emptied above is the window's copy. Not the sequence number: a retry landing
  // between CloseClipboard and reading it would leave nothing to wait for.
  const bool landed = wait_until(
      tool, kReplyMs, [] { return IsClipboardFormatAvailable(CF_UNICODETEXT) && clipboard_free(); });
  const std::wstring copied = landed ? clipboard_text(tool) : std::wstring();
  check(copied == joined(lines), "with the clipboard held for " + std::to_string(kBriefHoldMs) +
                                     " ms, Copy all copied \"" + utf8(copied.substr(0, 200)) + "\"");
  step("clipboard held for " + std::to_string(kBriefHoldMs) + " ms: Copy all copied every line");
}

// Held for good: the window gives up and says so in a message box, which is dismissed here.
void check_copy_gives_up_and_says_so(const Tool& tool, HWND window) {
  copy_all_while_held(tool, window);
  const DWORD before = GetClipboardSequenceNumber();
  HWND box = nullptr;
  const bool shown =
      wait_until(tool, kReplyMs, [&] { return (box = window_of(tool, L"#32770")) != nullptr; });
  const std::wstring said = shown ? dialog_text(box) : L"";
  if (shown) PostMessageW(box, WM_COMMAND, IDOK, 0);
  const bool dismissed = shown && wait_until(tool, kReplyMs, [&] { return !IsWindow(box); });
  CloseClipboard();
  check(shown, "with the clipboard held, the window did not say that the copy failed");
  check(said.find(L"clipboard") != std::wstring::npos,
        "the window's message names no clipboard: \"" + utf8(said) + "\"");
  check(dismissed, "the window's message did not close on OK");
  check(GetClipboardSequenceNumber() == before, "the window wrote the clipboard after giving up");
  step("clipboard held: the window said \"" + utf8(said) + "\"");
}

// After Refresh (button or F5) the list is emptied and filled again with the same devices. Every line is
// selected first: if a line survives, it is still selected, and emptying is seen even when the devices
// answer before the list is looked at.
void check_refresh(const Tool& tool, HWND list, const std::vector<std::wstring>& lines,
                   const std::string& how, const auto& press) {
  ask(list, LB_SETSEL, TRUE, -1);
  press();
  bool emptied = false;
  wait_until(tool, kFillMs, [&] {
    emptied = emptied || count_of(list) == 0;
    return emptied || ask(list, LB_GETSELCOUNT) == 0;
  });
  const std::vector<std::wstring> again = wait_for_devices(tool, list, static_cast<int>(lines.size()), how);
  check(ask(list, LB_GETSELCOUNT) == 0, how + ": the old lines were not removed");
  std::vector<std::wstring> before = lines;
  std::vector<std::wstring> after = again;
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  check(before == after, how + ": the list was filled again with other lines");
  step(how + ": emptied" + (emptied ? " (seen empty)" : "") + " and filled again with " +
       std::to_string(again.size()) + " lines");
}

// "No devices yet", "1 device", "5,000 devices": how the status line starts.
std::wstring thousands(int number) {
  std::wstring digits = std::to_wstring(number);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, L",");
  return digits;
}

std::wstring count_words(int devices) {
  if (devices == 0) return L"No devices yet";
  return thousands(devices) + (devices == 1 ? L" device" : L" devices");
}

// The status line comes to start with the count and to hold `wanted`.
void check_status(const Tool& tool, HWND status, int devices, const std::wstring& wanted) {
  const std::wstring count = count_words(devices);
  std::wstring said;
  const bool shown = wait_until(tool, kFillMs, [&] {
    said = full_text(status);
    return said.rfind(count, 0) == 0 && said.find(wanted) != std::wstring::npos;
  });
  check(shown, "the status line says \"" + utf8(said) + "\", want it to start with \"" + utf8(count) +
                   "\" and hold \"" + utf8(wanted) + "\"");
  step("status line: " + utf8(said));
}

// The status line comes to start with `start`.
void check_status_starts(const Tool& tool, HWND status, const std::wstring& start) {
  std::wstring said;
  const bool shown =
      wait_until(tool, kReplyMs, [&] { return (said = full_text(status)).rfind(start, 0) == 0; });
  check(shown, "the status line says \"" + utf8(said) + "\", want it to start with \"" + utf8(start) + "\"");
  step("status line: " + utf8(said));
}

// ---- The empty list's note ----------------------------------------------------------------------------

// The window's ids::kEmptyListNote, the child of the list box that says why the list is empty, and
// ids::kEmptyListWords, the STATIC in it that holds the words.
constexpr int kEmptyListNoteId = 111;
constexpr int kEmptyListWordsId = 115;

HWND empty_list_note(HWND list) {
  const HWND note = GetDlgItem(list, kEmptyListNoteId);
  check(note != nullptr, "the list has no note for when it is empty");
  return note;
}

HWND note_words(HWND note) {
  const HWND words = GetDlgItem(note, kEmptyListWordsId);
  check(words != nullptr && same_class(class_of(words), L"Static"), "the empty list's note holds no words");
  return words;
}

// The note comes to show and to hold `wanted` while the list has no row, over the list's client area;
// its text.
std::wstring check_reason(const Tool& tool, HWND list, const std::wstring& wanted) {
  const HWND note = empty_list_note(list);
  const HWND words = note_words(note);
  std::wstring said;
  const bool shown = wait_until(tool, kFillMs, [&] {
    said = IsWindowVisible(note) ? full_text(words) : std::wstring();
    return said.find(wanted) != std::wstring::npos || count_of(list) > 0;
  });
  check(shown && said.find(wanted) != std::wstring::npos,
        "the empty list's note says \"" + utf8(said) + "\", want it to hold \"" + utf8(wanted) + "\"");
  check(count_of(list) == 0, "the list has " + std::to_string(count_of(list)) + " rows under its note");
  const RECT area = client_of(list);
  const RECT at = rect_in(list, note);
  check(at.left == 0 && at.top == 0 && at.right == area.right && at.bottom == area.bottom,
        "the note does not cover the list's client area: " + px(at.left) + "," + px(at.top) + "-" +
            px(at.right) + "," + px(at.bottom) + " in " + px(area.right) + "x" + px(area.bottom));
  std::wstring one_line = said;
  std::replace(one_line.begin(), one_line.end(), L'\n', L'|');
  step("empty list says: " + utf8(one_line));
  return said;
}

void check_reason_gone(const Tool& tool, HWND list) {
  const HWND note = empty_list_note(list);
  check(wait_until(tool, kReplyMs, [&] { return IsWindowVisible(note) == FALSE; }),
        "the empty list's note still shows over " + std::to_string(count_of(list)) + " rows: \"" +
            utf8(full_text(note_words(note))) + "\"");
  step("the empty list's note went with the first rows");
}

// ---- The note taller than the list ---------------------------------------------------------------------

// Where the note's words are, in the note's client coordinates.
RECT words_at(HWND note) {
  return rect_in(note, note_words(note));
}

bool at_first_line(HWND note) {
  return words_at(note).top == kMargin;
}

// The last line in sight, the margin below it, and no further.
bool at_last_line(HWND note) {
  return words_at(note).bottom + kMargin == client_of(note).bottom;
}

std::string words_seen(HWND note) {
  const RECT at = words_at(note);
  return "words " + px(at.left) + "," + px(at.top) + "-" + px(at.right) + "," + px(at.bottom) + " in " +
         px(client_of(note).right) + "x" + px(client_of(note).bottom);
}

// The note's words wrapped whole, taller than the list, the first line at the top and a scroll bar beside.
void check_note_overflows(HWND note) {
  const RECT at = words_at(note);
  const long wanted = wrapped_height(full_text(note_words(note)), at.right - at.left);
  check(at.bottom - at.top >= wanted,
        "the note's words are cut: " + words_seen(note) + ", want " + px(wanted) + " high");
  check(at.bottom + kMargin > client_of(note).bottom,
        "the note fits the list (" + words_seen(note) + "): the window is not small enough for the check");
  check(at_first_line(note), "the note does not start at its first line: " + words_seen(note));
  check((GetWindowLongW(note, GWL_STYLE) & WS_VSCROLL) != 0,
        "the note is taller than the list and has no scroll bar: " + words_seen(note));
}

// The scroll bar's page down, step by step, comes to the last line and stops there; its top goes back.
void check_note_pages(HWND note) {
  long last_top = words_at(note).top;
  for (int page = 0; page < 100 && !at_last_line(note); ++page) {
    ask(note, WM_VSCROLL, SB_PAGEDOWN);
    check(words_at(note).top < last_top, "page down did not move the note: " + words_seen(note));
    last_top = words_at(note).top;
  }
  check(at_last_line(note), "page down did not come to the note's last line: " + words_seen(note));
  ask(note, WM_VSCROLL, SB_PAGEDOWN);
  check(at_last_line(note), "page down went past the note's last line: " + words_seen(note));
  ask(note, WM_VSCROLL, SB_TOP);
  check(at_first_line(note), "the scroll bar's top did not show the first line: " + words_seen(note));
  step("note scrolled by its scroll bar to its last line: " + words_seen(note));
}

// End and Home typed into the list, which has the focus, scroll the note while it shows.
void check_note_keys(const Tool& tool, HWND window, HWND note) {
  SetForegroundWindow(window);
  type_keys({}, VK_END);
  check(wait_until(tool, kReplyMs, [&] { return at_last_line(note); }),
        "End in the list did not show the note's last line: " + words_seen(note));
  type_keys({}, VK_HOME);
  check(wait_until(tool, kReplyMs, [&] { return at_first_line(note); }),
        "Home in the list did not show the note's first line: " + words_seen(note));
  step("note scrolled by End and Home");
}

void turn_wheel(HWND over, int notches) {
  RECT area{};
  GetWindowRect(over, &area);
  SetCursorPos((area.left + area.right) / 2, (area.top + area.bottom) / 2);
  INPUT turn{};
  turn.type = INPUT_MOUSE;
  turn.mi.dwFlags = MOUSEEVENTF_WHEEL;
  turn.mi.mouseData = static_cast<DWORD>(notches * WHEEL_DELTA);
  check(SendInput(1, &turn, sizeof(INPUT)) == 1,
        "SendInput (wheel) failed with error " + std::to_string(GetLastError()));
}

void check_note_wheel(const Tool& tool, HWND window, HWND note) {
  SetForegroundWindow(window);
  turn_wheel(note, -1);
  check(wait_until(tool, kReplyMs, [&] { return words_at(note).top < kMargin; }),
        "the wheel turned towards the user did not scroll the note: " + words_seen(note));
  turn_wheel(note, 1);
  check(wait_until(tool, kReplyMs, [&] { return at_first_line(note); }),
        "the wheel turned back did not show the note's first line: " + words_seen(note));
  step("note scrolled by the wheel");
  SetCursorPos(0, 0);
}

constexpr int kListId = 105;  // the window's ids::kList

// The window that has the keyboard focus in `window`'s thread; null when none there has.
HWND focus_of(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

// Wine's empty list box draws its dotted focus outline around its first item's place, whatever lies in its
// margin. The list's top margin above the note's words (but for the note's scroll bar) is the list's colour
// alone, also after the focus left the window and came back, twice.
void check_no_focus_outline(const Tool& tool, HWND window, HWND list, HWND note) {
  const HWND other = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40,
                                     nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  check(other != nullptr, "cannot make a window to take the focus away");
  for (int round = 0; round < 2; ++round) {
    SetForegroundWindow(other);
    Sleep(200);
    check(focus_of(window) != GetDlgItem(window, kListId), "the list kept the focus");
    SetForegroundWindow(window);
    check(wait_until(tool, kReplyMs, [&] { return focus_of(window) == GetDlgItem(window, kListId); }),
          "the list did not get the focus back");
  }
  DestroyWindow(other);
  ask(window, WM_NULL);
  Sleep(500);  // Wine shows what the window drew a moment later
  RECT band{0, 0, client_of(note).right, kMargin - 1};
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&band), 2);
  const std::vector<COLORREF> shown = screen_colours(band);
  check(!shown.empty(), "cannot read the screen");
  const COLORREF list_colour = GetSysColor(COLOR_WINDOW);
  const auto stray = std::count_if(shown.begin(), shown.end(), [&](COLORREF c) { return c != list_colour; });
  check(stray == 0, std::to_string(stray) +
                        " pixels of the list's top margin are not the list's colour: the "
                        "list's focus outline shows around the note");
  step("no focus outline over the note");
}

// The window made small, so that the note is taller than the list: every way of scrolling it comes to its
// last line; then the window back at its size.
void check_note_scrolls(const Tool& tool, HWND window, HWND list, SIZE small) {
  RECT frame{};
  GetWindowRect(window, &frame);
  SetWindowPos(window, nullptr, 0, 0, small.cx, small.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ask(window, WM_NULL);
  const HWND note = empty_list_note(list);
  check_note_overflows(note);
  check_note_pages(note);
  check_note_keys(tool, window, note);
  check_note_wheel(tool, window, note);
  check_no_focus_outline(tool, window, list, note);
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ask(window, WM_NULL);
  check((GetWindowLongW(note, GWL_STYLE) & WS_VSCROLL) == 0 && at_first_line(note),
        "the note keeps a scroll bar once the window is large again: " + words_seen(note));
}

// ---- A screen of another scale -------------------------------------------------------------------------

// What follows the window's scale.
struct Scale {
  RECT frame{};
  long item_height = 0;
  long button_height = 0;
  long status_height = 0;
  long words_height = 0;  // the empty list's note's, while it shows
};

Scale scale_of(HWND window, const Controls& controls) {
  Scale scale;
  GetWindowRect(window, &scale.frame);
  scale.item_height = static_cast<long>(ask(controls.list, LB_GETITEMHEIGHT));
  const RECT button = rect_in(window, controls.refresh);
  scale.button_height = button.bottom - button.top;
  const RECT status = rect_in(window, controls.status);
  scale.status_height = status.bottom - status.top;
  const HWND note = empty_list_note(controls.list);
  if (IsWindowVisible(note)) scale.words_height = words_at(note).bottom - words_at(note).top;
  return scale;
}

std::string rect_words(const RECT& rect) {
  return px(rect.left) + "," + px(rect.top) + "-" + px(rect.right) + "," + px(rect.bottom);
}

// As Windows tells a per-monitor aware window that it is on a screen of `dpi` now.
void send_dpi_changed(const Tool& tool, HWND window, int dpi, const RECT& suggested) {
  const std::string failed = send_dpi_changed(tool.process(), window, dpi, suggested, kAnswerMs);
  check(failed.empty(), failed);
}

void check_scaled(const Scale& before, const Scale& after, int dpi) {
  const std::string seen = "item height " + px(before.item_height) + " -> " + px(after.item_height) +
                           ", button height " + px(before.button_height) + " -> " + px(after.button_height) +
                           ", note's words " + px(before.words_height) + " -> " + px(after.words_height) +
                           ", status line " + px(before.status_height) + " -> " + px(after.status_height);
  check(
      grew_by(before.item_height, after.item_height, dpi) &&
          grew_by(before.button_height, after.button_height, dpi),
      "the list's lines and the button did not follow the scale of " + std::to_string(dpi) + " dpi: " + seen);
  // The note may wrap otherwise in its new width: its words are at least as tall as its font makes them.
  check(
      before.words_height == 0 || after.words_height * 5 >= MulDiv(before.words_height, dpi, kDefaultDpi) * 4,
      "the empty list's note did not follow the scale of " + std::to_string(dpi) + " dpi: " + seen);
  check(dpi <= kDefaultDpi || after.status_height > before.status_height,
        "the status line did not grow at " + std::to_string(dpi) + " dpi: " + seen);
  step("at " + std::to_string(dpi) + " dpi: " + seen);
}

// The window told it is on a screen of `dpi`, with a suggested place of the same centre and a size that
// scale: it takes the place, and its font and measures follow. Told it is back at 96 dpi with its first
// place, it is as it was.
void check_dpi_change(const Tool& tool, HWND window, const Controls& controls, int dpi) {
  const Scale before = scale_of(window, controls);
  const RECT& frame = before.frame;
  const long width = MulDiv(frame.right - frame.left, dpi, kDefaultDpi);
  const long height = MulDiv(frame.bottom - frame.top, dpi, kDefaultDpi);
  const long centre_x = (frame.left + frame.right) / 2;
  const long centre_y = (frame.top + frame.bottom) / 2;
  const RECT suggested{centre_x - width / 2, centre_y - height / 2, centre_x - width / 2 + width,
                       centre_y - height / 2 + height};
  send_dpi_changed(tool, window, dpi, suggested);
  const Scale after = scale_of(window, controls);
  check(EqualRect(&after.frame, &suggested) != FALSE,
        "the window is at " + rect_words(after.frame) +
            ", not where Windows suggested: " + rect_words(suggested));
  check_scaled(before, after, dpi);
  check_layout(window, controls, dpi);
  send_dpi_changed(tool, window, kDefaultDpi, frame);
  const Scale back = scale_of(window, controls);
  check(EqualRect(&back.frame, &frame) != FALSE,
        "back at 96 dpi the window is at " + rect_words(back.frame) + ", not at " + rect_words(frame));
  check(back.item_height == before.item_height && back.button_height == before.button_height &&
            back.status_height == before.status_height && back.words_height == before.words_height,
        "back at 96 dpi the window is not as it was");
  check_layout(window, controls);
  step("back at 96 dpi as it was");
}

// ---- The list as a view ------------------------------------------------------------------------------

// The window's command ids the driver sends (the menu's own, as a click on the item sends them).
constexpr WPARAM kSortArrivalCommand = 120;
constexpr WPARAM kSortAddressCommand = 121;

double milliseconds_since(LARGE_INTEGER start) {
  LARGE_INTEGER now{};
  LARGE_INTEGER frequency{};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 /
         static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER now_counter() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return now;
}

std::string ms_words(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", ms);
  return text;
}

// The find field: the window's one Edit child.
HWND find_field(HWND window) {
  return FindWindowExW(window, nullptr, L"Edit", nullptr);
}

// The line's address ("10.77.0.50, Model: ...") as a number, host order.
unsigned long address_of(const std::wstring& line) {
  unsigned long address = 0;
  unsigned long part = 0;
  for (const wchar_t c : line.substr(0, line.find(L','))) {
    if (c == L'.') {
      address = (address << 8) | part;
      part = 0;
    } else {
      part = part * 10 + static_cast<unsigned long>(c - L'0');
    }
  }
  return (address << 8) | part;
}

bool holds_ignoring_case(const std::wstring& line, const std::wstring& needle) {
  const auto lower = [](std::wstring text) {
    for (wchar_t& c : text)
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
  };
  return lower(line).find(lower(needle)) != std::wstring::npos;
}

// In arrival order every item's data is its row, and its low byte the row's problems; the flagged lines
// are printed as "marks BITS LINE" steps.
void check_marks(HWND list, const std::vector<std::wstring>& lines, bool print = true) {
  for (std::size_t row = 0; row < lines.size(); ++row) {
    const auto data = static_cast<unsigned long long>(ask(list, LB_GETITEMDATA, row));
    check(data >> 16 == row, "item " + std::to_string(row) + " holds row " + std::to_string(data >> 16));
    if ((data & 0xFF) != 0 && print) step("marks " + std::to_string(data & 0xFF) + " " + utf8(lines[row]));
  }
}

// Sort by address: every line still there, in numeric address order, ties in arrival order; back to
// arrival order after.
void check_sort(HWND window, HWND list, const std::vector<std::wstring>& lines) {
  ask(window, WM_NULL);
  const LARGE_INTEGER start = now_counter();
  ask(window, WM_COMMAND, kSortAddressCommand, 0, kFillMs);
  const double took = milliseconds_since(start);
  const std::vector<std::wstring> sorted = lines_of(list);
  std::vector<std::wstring> wanted = lines;
  std::stable_sort(wanted.begin(), wanted.end(), [](const std::wstring& a, const std::wstring& b) {
    return address_of(a) < address_of(b);
  });
  check(sorted == wanted, "sorted by address, the list does not hold its lines in address order");
  step("sort by address of " + std::to_string(lines.size()) + " lines: " + ms_words(took));
}

void check_arrival_order(HWND window, HWND list, const std::vector<std::wstring>& lines) {
  ask(window, WM_COMMAND, kSortArrivalCommand, 0, kFillMs);
  check(lines_of(list) == lines, "sorted by arrival again, the list is not in its first order");
}

// The save dialog's file name field: edt1, else the first visible Edit anywhere in it (inside a combo box
// in some versions).
HWND file_name_field(HWND dialog) {
  struct Search {
    HWND named = nullptr;
    HWND any = nullptr;
  } search;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM into) -> BOOL {
        auto* found = reinterpret_cast<Search*>(into);
        if (!same_class(class_of(child), L"Edit") || !IsWindowVisible(child)) return TRUE;
        if (GetDlgCtrlID(child) == 0x480) found->named = child;
        if (found->any == nullptr) found->any = child;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.named != nullptr ? search.named : search.any;
}

// Ctrl+S, the file name typed into the save dialog, OK: the file is written.
void save_as(const Tool& tool, HWND window, const std::wstring& name, const std::wstring& written) {
  SetForegroundWindow(window);
  type_keys({VK_CONTROL}, 'S');
  HWND dialog = nullptr;
  check(wait_until(tool, kReplyMs, [&] { return (dialog = window_of(tool, L"#32770")) != nullptr; }),
        "Ctrl+S opened no save dialog");
  HWND field = nullptr;
  wait_until(tool, kReplyMs, [&] { return (field = file_name_field(dialog)) != nullptr; });
  check(field != nullptr, "the save dialog has no file name field");
  ask(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  check(wait_until(tool, kReplyMs, [&] { return !IsWindow(dialog); }), "the save dialog did not close on OK");
  ask(window, WM_NULL);  // the save is done once the window answers again
  check(GetFileAttributesW(written.c_str()) != INVALID_FILE_ATTRIBUTES,
        "no file " + utf8(written) + " written");
  step("saved " + utf8(written));
}

// A visible dialog box of the tool's other than `besides`: a question it asks.
HWND question_of(const Tool& tool, HWND besides) {
  struct Search {
    DWORD process;
    HWND besides;
    HWND found = nullptr;
  } search{tool.id(), besides};
  EnumWindows(
      [](HWND window, LPARAM into) -> BOOL {
        auto* wanted = reinterpret_cast<Search*>(into);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != wanted->process || window == wanted->besides || !IsWindowVisible(window) ||
            !same_class(class_of(window), L"#32770"))
          return TRUE;
        wanted->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void write_file(const std::wstring& path, const std::string& contents) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  check(file != INVALID_HANDLE_VALUE, "cannot write " + utf8(path));
  DWORD wrote = 0;
  WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &wrote, nullptr);
  CloseHandle(file);
}

std::string read_file(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string contents(65536, '\0');
  DWORD got = 0;
  ReadFile(file, contents.data(), static_cast<DWORD>(contents.size()), &got, nullptr);
  CloseHandle(file);
  contents.resize(got);
  return contents;
}

// "list" typed again, the Text type chosen, while list.txt is there: before it is replaced, a question
// names list.txt; No leaves the file, Yes replaces it. Says whether the dialog asked or the window did.
void check_replace_asked(const Tool& tool, HWND window, const std::wstring& dir) {
  const std::wstring file = dir + L"\\list.txt";
  for (const bool replace : {false, true}) {
    write_file(file, "stale");
    SetForegroundWindow(window);
    type_keys({VK_CONTROL}, 'S');
    HWND dialog = nullptr;
    check(wait_until(tool, kReplyMs, [&] { return (dialog = window_of(tool, L"#32770")) != nullptr; }),
          "Ctrl+S opened no save dialog");
    HWND field = nullptr;
    wait_until(tool, kReplyMs, [&] { return (field = file_name_field(dialog)) != nullptr; });
    check(field != nullptr, "the save dialog has no file name field");
    const std::wstring typed = dir + L"\\list";
    ask(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    HWND box = nullptr;
    check(wait_until(tool, kReplyMs, [&] { return (box = question_of(tool, dialog)) != nullptr; }),
          "list.txt was there, and nobody asked before replacing it");
    const bool by_dialog = IsWindow(dialog) && IsWindowVisible(dialog);
    const std::wstring said = dialog_text(box);
    // Wine's dialog asks without naming the file; only list.txt is there to ask about ("list" is not).
    check(by_dialog || said.find(L"list.txt") != std::wstring::npos,
          "the question does not name list.txt: " + utf8(said));
    PostMessageW(box, WM_COMMAND, replace ? IDYES : IDNO, 0);
    check(wait_until(tool, kReplyMs, [&] { return !IsWindow(box); }), "the question did not close");
    if (!replace && IsWindow(dialog)) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    check(wait_until(tool, kReplyMs, [&] { return !IsWindow(dialog); }), "the save dialog did not close");
    ask(window, WM_NULL);  // the save, if any, is done once the window answers again
    const std::string now = read_file(file);
    check(replace == (now != "stale"), std::string("answered ") + (replace ? "Yes" : "No") +
                                           ", list.txt holds \"" + now.substr(0, 40) + "\"");
    step(std::string("asked by the ") + (by_dialog ? "dialog" : "window") + " before replacing list.txt (" +
         utf8(said.substr(0, said.find(L'\n'))) + "): " + (replace ? "Yes replaced it" : "No kept it"));
  }
}

std::wstring field_text(HWND field) {
  wchar_t text[256] = {};
  ask(field, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
  return text;
}

// The find field below the list: the list shrank by its height and a gap, the status line stays.
void check_find_layout(HWND window, const Controls& controls, HWND field) {
  const RECT list = rect_in(window, controls.list);
  const RECT edit = rect_in(window, field);
  const RECT status = rect_in(window, controls.status);
  const std::string seen = "list " + px(list.left) + "," + px(list.top) + "-" + px(list.right) + "," +
                           px(list.bottom) + ", find " + px(edit.left) + "," + px(edit.top) + "-" +
                           px(edit.right) + "," + px(edit.bottom) + ", status top " + px(status.top);
  check(edit.left == list.left && edit.right == list.right && edit.top == list.bottom + kGap &&
            status.top - edit.bottom == kGap && edit.bottom > edit.top,
        "the find field is not between the list and the status line: " + seen);
  step("find layout " + seen);
}

// Ctrl+F, the text, the narrowed list and status line; Copy all and Save act on it; Refresh keeps it;
// Esc brings every line back. Then a character typed into the list opens the find with it.
void check_find(const Tool& tool, HWND window, const Controls& controls, const Options& options,
                const std::vector<std::wstring>& lines) {
  const HWND field = find_field(window);
  check(field != nullptr && !IsWindowVisible(field), "no hidden find field before Ctrl+F");
  SetForegroundWindow(window);
  type_keys({VK_CONTROL}, 'F');
  check(wait_until(tool, kReplyMs, [&] { return IsWindowVisible(field) != FALSE; }),
        "Ctrl+F showed no find field");
  check_find_layout(window, controls, field);

  ask(window, WM_NULL);  // the window is idle: only the re-filter is timed
  const LARGE_INTEGER start = now_counter();
  ask(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(options.find.c_str()), kFillMs);
  const double took = milliseconds_since(start);
  std::vector<std::wstring> wanted;
  for (const std::wstring& line : lines)
    if (holds_ignoring_case(line, options.find)) wanted.push_back(line);
  check(static_cast<int>(wanted.size()) == options.found, "--found does not match the lines holding --find");
  const std::vector<std::wstring> narrowed = lines_of(controls.list);
  check(narrowed == wanted, "finding \"" + utf8(options.find) + "\" shows " +
                                std::to_string(narrowed.size()) + " lines, want the " +
                                std::to_string(wanted.size()) + " that hold it");
  step("re-filter of " + std::to_string(lines.size()) + " lines to " + std::to_string(narrowed.size()) +
       ": " + ms_words(took));
  check_status_starts(tool, controls.status,
                      thousands(options.found) + L" of " + count_words(static_cast<int>(lines.size())));

  const DWORD before = clear_clipboard(tool);
  ask(window, WM_COMMAND, kCopyAllCommand);
  const std::wstring copied = copied_since(tool, before);
  check(copied == joined(narrowed),
        "with the find open, Copy all copied \"" + utf8(copied.substr(0, 200)) + "\"");
  step("Copy all copied the lines the find shows");
  if (!options.save_dir.empty())
    save_as(tool, window, options.save_dir + L"\\list.csv", options.save_dir + L"\\list.csv");

  ask(controls.refresh, BM_CLICK);
  check(wait_until(tool, kFillMs, [&] { return count_of(controls.list) == options.found; }),
        "Refresh with the find open");
  Sleep(500);
  // The devices may answer in another order this time.
  check(sorted(lines_of(controls.list)) == sorted(narrowed) && IsWindowVisible(field) &&
            field_text(field) == options.find,
        "Refresh did not keep the find");
  step("Refresh kept the find");

  SetForegroundWindow(window);
  type_keys({}, VK_ESCAPE);
  check(wait_until(tool, kFillMs, [&] { return !IsWindowVisible(field); }),
        "Esc did not hide the find field");
  ask(window, WM_NULL, 0, 0, kFillMs);  // the list is refilled once the field is hidden
  const std::vector<std::wstring> again = lines_of(controls.list);
  check(sorted(again) == sorted(lines), "after Esc the list does not show every line");
  check_marks(controls.list, again, false);  // in arrival order again
  check_status_starts(tool, controls.status, count_words(static_cast<int>(lines.size())));
  check_layout(window, controls);
  step("Esc closed the find and brought every line back");

  type_keys({}, 'Q');
  check(wait_until(tool, kReplyMs, [&] { return IsWindowVisible(field) != FALSE; }),
        "a character typed into the list opened no find");
  const std::wstring typed = field_text(field);
  check(typed == L"q" || typed == L"Q", "the find field holds \"" + utf8(typed) + "\", want the typed q");
  type_keys({}, VK_ESCAPE);
  check(wait_until(tool, kReplyMs, [&] { return !IsWindowVisible(field); }),
        "Esc did not hide the find field");
  ask(window, WM_NULL, 0, 0, kFillMs);
  step("typing into the list opened the find with the character");
}

// The mouse resting on the first flagged line: the tooltip explains its problem. The window relays the
// list's mouse messages to the tooltip itself, so this is what shows that relay works.
void check_problem_tip(const Tool& tool, HWND window, HWND list) {
  int flagged = -1;
  const int count = count_of(list);
  for (int index = 0; index < count && flagged < 0; ++index)
    if ((ask(list, LB_GETITEMDATA, static_cast<WPARAM>(index)) & 0xFF) != 0) flagged = index;
  if (flagged < 0) return;
  RECT item{};
  ask(list, LB_SETTOPINDEX, static_cast<WPARAM>(flagged));
  check(ask(list, LB_GETITEMRECT, static_cast<WPARAM>(flagged), reinterpret_cast<LPARAM>(&item)) != LB_ERR,
        "LB_GETITEMRECT failed for the flagged item");
  POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  ClientToScreen(list, &at);
  SetForegroundWindow(window);
  SetCursorPos(at.x - 5, at.y);  // a move within the item: the tooltip starts its wait on the first
  SetCursorPos(at.x, at.y);
  std::wstring tip;
  const bool shown = wait_until(tool, kReplyMs, [&] {
    const HWND box = window_of(tool, L"tooltips_class32");
    wchar_t text[512] = {};
    if (box != nullptr) ask(box, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    tip = text;
    return !tip.empty();
  });
  check(shown, "no tooltip over the flagged line " + std::to_string(flagged));
  check(tip.find(L"Address conflict") != std::wstring::npos || tip.find(L"Outside") != std::wstring::npos ||
            tip.find(L"serial number") != std::wstring::npos,
        "the flagged line's tooltip says \"" + utf8(tip) + "\"");
  step("tooltip over a flagged line: " + utf8(tip.substr(0, tip.find(L'\n'))));
  SetCursorPos(0, 0);
}

void check_views(const Tool& tool, HWND window, const Controls& controls, const Options& options,
                 const std::vector<std::wstring>& lines) {
  check_marks(controls.list, lines);
  if (!options.only_views) check_problem_tip(tool, window, controls.list);
  check_sort(window, controls.list, lines);
  if (!options.save_dir.empty())
    save_as(tool, window, options.save_dir + L"\\list.json", options.save_dir + L"\\list.json");
  check_arrival_order(window, controls.list, lines);
  check_find(tool, window, controls, options, lines);
  if (!options.save_dir.empty()) {
    save_as(tool, window, options.save_dir + L"\\list", options.save_dir + L"\\list.txt");
    check_replace_asked(tool, window, options.save_dir);
  }
}

// F5 held for about a second, then pressed twice, with pauses of kF5PauseMs around each: the probes of
// each are told apart by them on the devices' side, which counts them.
constexpr DWORD kF5PauseMs = 1500;

void check_f5_held(HWND window) {
  Sleep(kF5PauseMs);
  SetForegroundWindow(window);
  hold_key(VK_F5, 30);
  for (int press = 0; press < 2; ++press) {
    Sleep(kF5PauseMs);
    type_keys({}, VK_F5);
  }
  Sleep(kF5PauseMs);
  step("F5 held with 30 repeats, then pressed twice");
}

// ---- Receiving that fails for good -------------------------------------------------------------------

// The first socket the tool opened, as its "socket handle = 0x<value>" line gives it (the value in
// decimal digits); 0 when the line is not there yet.
unsigned long long first_socket_handle(const std::wstring& tool_stdout) {
  FILE* file = _wfopen(tool_stdout.c_str(), L"rb");
  if (file == nullptr) return 0;
  std::string text;
  char chunk[4096];
  for (std::size_t n = 0; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
  std::fclose(file);
  const std::string lead = "socket handle = 0x";
  const std::size_t at = text.find(lead);
  return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + lead.size(), nullptr, 10);
}

// Closes the window's discovery socket in its process, as a fault would, so that its next receive fails;
// then Refresh must start discovery again.
void check_stop_and_restart(const Tool& tool, const Controls& controls, const Options& options,
                            const std::vector<std::wstring>& lines) {
  check(!options.tool_stdout.empty(), "--stop-receiving needs --tool-stdout");
  const unsigned long long sock = first_socket_handle(options.tool_stdout);
  check(sock != 0, "no \"socket handle\" line in the tool's standard output");
  // Moved here and closed: Wine refuses a move with no target process, although it closes the source.
  HANDLE moved = nullptr;
  const BOOL closed =
      DuplicateHandle(tool.process(), reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(sock)),
                      GetCurrentProcess(), &moved, 0, FALSE, DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS);
  check(closed != FALSE, "closing socket " + std::to_string(sock) + " in the tool failed with error " +
                             std::to_string(GetLastError()));
  CloseHandle(moved);
  step("closed socket " + std::to_string(sock) + " in the tool");
  check_status(tool, controls.status, static_cast<int>(lines.size()), options.stopped);
  check_refresh(tool, controls.list, lines, "Refresh after the stop",
                [&] { ask(controls.refresh, BM_CLICK); });
  std::wstring said;
  const bool cleared = wait_until(tool, kReplyMs, [&] {
    said = full_text(controls.status);
    return said.find(options.stopped) == std::wstring::npos;
  });
  check(cleared, "after Refresh the status line still says \"" + utf8(said) + "\"");
  step("status line: " + utf8(said));
}

// ---- Keep watching -------------------------------------------------------------------------------------

constexpr WPARAM kKeepWatchingCommand = 112;  // the context menu's Keep watching

// A row's watch marks as its item's data holds them (its second byte; the bits of row_mark in watch.h).
std::string state_words(unsigned marks) {
  if (marks == 0) return "normal";
  std::string words;
  const std::pair<unsigned, const char*> names[] = {{2, "new"}, {4, "changed"}, {1, "gone"}};
  for (const auto& [bit, name] : names) {
    if ((marks & bit) != 0) words += (words.empty() ? "" : ",") + std::string(name);
  }
  return words;
}

void print_states(HWND list) {
  const std::vector<std::wstring> lines = lines_of(list);
  for (std::size_t row = 0; row < lines.size(); ++row) {
    const auto data = static_cast<unsigned long long>(ask(list, LB_GETITEMDATA, row));
    step("state " + state_words(static_cast<unsigned>((data >> 8) & 0xFF)) + " " + utf8(lines[row]));
  }
}

void wait_for_status_holding(const Tool& tool, HWND status, const std::wstring& wanted) {
  std::wstring said;
  const bool shown = wait_until(tool, kFillMs, [&] {
    said = full_text(status);
    return said.find(wanted) != std::wstring::npos;
  });
  check(shown, "the status line says \"" + utf8(said) + "\", want it to hold \"" + utf8(wanted) + "\"");
  step("status line: " + utf8(said));
}

void check_watch(const Tool& tool, HWND window, const Controls& controls, const Options& options) {
  SetForegroundWindow(window);
  type_keys({VK_CONTROL}, 'K');
  step("Ctrl+K: keep watching");
  wait_for_status_holding(tool, controls.status, options.watch_gone);
  print_states(controls.list);
  wait_for_status_holding(tool, controls.status, options.watch_back);
  print_states(controls.list);
  ask(window, WM_COMMAND, MAKEWPARAM(kKeepWatchingCommand, 0));
  std::wstring said;
  const bool off = wait_until(tool, kReplyMs, [&] {
    said = full_text(controls.status);
    return said.find(L" answering") == std::wstring::npos;
  });
  check(off, "the watch turned off, but the status line still says \"" + utf8(said) + "\"");
  step("watch off: " + utf8(said));
}

// ---- Inventory --------------------------------------------------------------------------------------

constexpr WPARAM kCloseInventoryCommand = 114;  // the context menu's Close inventory
constexpr WPARAM kCloseFindCommand = 109;       // Esc's command: closes the find

// A row's inventory state as its item's data holds it (row_mark's missing, unexpected and moved bits).
const char* inventory_state(unsigned marks) {
  if ((marks & 8) != 0) return "missing";
  if ((marks & 16) != 0) return "unexpected";
  if ((marks & 32) != 0) return "moved";
  return "listed";
}

// Ctrl+O, the plan's path typed into the open dialog, OK.
void open_inventory(const Tool& tool, HWND window, const std::wstring& path) {
  SetForegroundWindow(window);
  type_keys({VK_CONTROL}, 'O');
  HWND dialog = nullptr;
  check(wait_until(tool, kReplyMs, [&] { return (dialog = window_of(tool, L"#32770")) != nullptr; }),
        "Ctrl+O opened no dialog");
  HWND field = nullptr;
  wait_until(tool, kReplyMs, [&] { return (field = file_name_field(dialog)) != nullptr; });
  check(field != nullptr, "the open dialog has no file name field");
  ask(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  check(wait_until(tool, kReplyMs, [&] { return !IsWindow(dialog); }), "the open dialog did not close on OK");
  step("opened " + utf8(path) + " as the inventory");
}

// Each keystroke of `text` in the find, timed from the field's new text to the window idle again.
void time_plan_find(const Tool& tool, HWND window, const std::wstring& text, std::size_t lines) {
  const HWND field = find_field(window);
  SetForegroundWindow(window);
  type_keys({VK_CONTROL}, 'F');
  check(wait_until(tool, kReplyMs, [&] { return IsWindowVisible(field) != FALSE; }),
        "Ctrl+F showed no find field");
  for (std::size_t typed = 1; typed <= text.size(); ++typed) {
    const std::wstring prefix = text.substr(0, typed);
    ask(window, WM_NULL);
    const LARGE_INTEGER start = now_counter();
    ask(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(prefix.c_str()), kFillMs);
    step("plan find keystroke over " + std::to_string(lines) +
         " lines: " + ms_words(milliseconds_since(start)));
  }
  ask(window, WM_COMMAND, kCloseFindCommand);
}

// A plan the window cannot read, opened over the one open: the window says why in a message box, which
// is printed ("refused plan: ...") and dismissed, and keeps the marked list it showed.
void check_refused_plan(const Tool& tool, HWND window, HWND list, const std::wstring& path) {
  const std::vector<std::wstring> before = lines_of(list);
  open_inventory(tool, window, path);
  HWND box = nullptr;
  const bool shown =
      wait_until(tool, kReplyMs, [&] { return (box = window_of(tool, L"#32770")) != nullptr; });
  check(shown, "the window said nothing of the plan it could not read");
  const std::wstring said = dialog_text(box);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  check(wait_until(tool, kReplyMs, [&] { return !IsWindow(box); }),
        "the window's message did not close on OK");
  std::printf("refused plan: %s\n", utf8(said).c_str());
  std::fflush(stdout);
  check(IsWindow(window) != FALSE, "the window is gone after the plan it could not read");
  check(lines_of(list) == before, "the list changed after the plan it could not read");
  step("refused plan: the list stays as it was");
}

void check_inventory(const Tool& tool, HWND window, const Controls& controls, const Options& options,
                     const std::vector<std::wstring>& lines) {
  open_inventory(tool, window, options.inventory);
  wait_for_status_holding(tool, controls.status, options.planned);
  if (!options.plan_find.empty())
    time_plan_find(tool, window, options.plan_find, static_cast<std::size_t>(count_of(controls.list)));
  const std::vector<std::wstring> marked = lines_of(controls.list);
  for (std::size_t row = 0; row < marked.size(); ++row) {
    const auto data = static_cast<unsigned long long>(ask(controls.list, LB_GETITEMDATA, row));
    std::printf("inventory %s %s\n", inventory_state(static_cast<unsigned>((data >> 8) & 0xFF)),
                utf8(marked[row]).c_str());
  }
  std::fflush(stdout);
  if (!options.refused_plan.empty()) check_refused_plan(tool, window, controls.list, options.refused_plan);
  if (!options.save_dir.empty())
    save_as(tool, window, options.save_dir + L"\\inventory.txt", options.save_dir + L"\\inventory.txt");
  ask(window, WM_COMMAND, kCloseInventoryCommand);
  std::wstring said;
  const bool closed = wait_until(tool, kReplyMs, [&] {
    said = full_text(controls.status);
    return said.find(L" planned") == std::wstring::npos;
  });
  check(closed, "the inventory closed, but the status line still says \"" + utf8(said) + "\"");
  check(lines_of(controls.list) == lines, "the inventory closed, but the list does not hold its first lines");
  step("inventory closed: " + utf8(said));
}

void close_and_check_exit(const Tool& tool, HWND window, DWORD within_ms = kExitMs) {
  const ULONGLONG asked = GetTickCount64();
  PostMessageW(window, WM_CLOSE, 0, 0);
  const DWORD code = tool.wait_for_exit(within_ms);
  check(code == 0, "the tool exited with " + std::to_string(code) + " after WM_CLOSE");
  check(!IsWindow(window), "the window outlived its process");
  step("closed: the process ended in " + std::to_string(GetTickCount64() - asked) + " ms");
}

void print_lines(const std::vector<std::wstring>& lines) {
  for (const std::wstring& line : lines) std::printf("%s\n", utf8(line).c_str());
  std::fflush(stdout);
}

void drive(const Options& options) {
  Tool tool(options);
  const HWND window = find_window(tool);
  const Controls controls = find_controls(window);
  check_icon(window, options.tool);
  check_placement(window);
  check_layout(window, controls);
  if (options.devices == 0) {
    check_status(tool, controls.status, 0, options.status);
    if (!options.reason.empty()) print_lines({check_reason(tool, controls.list, options.reason)});
    if (options.shrink.cx > 0) check_note_scrolls(tool, window, controls.list, options.shrink);
    if (options.dpi > 0) check_dpi_change(tool, window, controls, options.dpi);
    close_and_check_exit(tool, window);
    return;
  }
  if (!options.reason.empty()) check_reason(tool, controls.list, options.reason);
  const std::vector<std::wstring> lines = wait_for_devices(tool, controls.list, options.devices, "start");
  if (!options.reason.empty()) check_reason_gone(tool, controls.list);
  print_lines(lines);
  check_status(tool, controls.status, options.devices, options.status);
  if (options.only_f5) {
    check_f5_held(window);
    close_and_check_exit(tool, window);
    return;
  }
  if (!options.stopped.empty()) {
    check_stop_and_restart(tool, controls, options, lines);
    close_and_check_exit(tool, window);
    return;
  }
  if (options.only_close) {
    close_and_check_exit(tool, window, kPromptExitMs);
    return;
  }
  if (!options.watch_gone.empty()) {
    check_watch(tool, window, controls, options);
    close_and_check_exit(tool, window);
    return;
  }
  if (!options.inventory.empty()) {
    check_inventory(tool, window, controls, options, lines);
    close_and_check_exit(tool, window);
    return;
  }
  if (options.only_views && !options.find.empty()) {
    check_views(tool, window, controls, options, lines);
    close_and_check_exit(tool, window);
    return;
  }
  check_resize(window, controls);
  check_copy(tool, window, controls.list, lines);
  check_context_menu(tool, window, controls.list, lines);
  check_copy_outlasts_a_held_clipboard(tool, window, lines);
  check_copy_gives_up_and_says_so(tool, window);
  if (!options.find.empty()) check_views(tool, window, controls, options, lines);
  check_refresh(tool, controls.list, lines, "Refresh button", [&] { ask(controls.refresh, BM_CLICK); });
  check_refresh(tool, controls.list, lines, "F5", [&] {
    SetForegroundWindow(window);
    type_keys({}, VK_F5);
  });
  close_and_check_exit(tool, window);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in LF alone, as the reader on Linux expects
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: window_driver.exe TOOL.exe DEVICES [--tool-stdout FILE|unread] [--tool-stderr FILE] "
                 "[--status TEXT] [--find TEXT --found N] [--save DIR] [--only views|f5|close] "
                 "[--stop-receiving TEXT] [--reason TEXT] [--watch GONE --watch-back BACK] "
                 "[--inventory PLAN --planned TEXT [--refused-plan PLAN]] [--shrink-to WxH] [--dpi N]\n");
    return 2;
  }
  try {
    drive(options);
  } catch (const Failure& failure) {
    step("FAIL: " + failure.why);
    return 1;
  }
  step("PASS");
  return 0;
}

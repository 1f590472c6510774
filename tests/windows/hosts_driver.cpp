// Drives vantrel-discovery.exe's far hosts from outside, through the Win32 API only: starts the window
// (which inherits VANTREL_SSH), opens "Discover through SSH host…" by its menu command, adds each HOST
// through the dialog's field and Add, waits for the status line to hold TEXT (each of its parts between
// '|'), then copies the first line with the list's Copy command and closes the window. With --dpi N, the
// dialog is first told it is on a screen of N dpi (WM_DPICHANGED): it must take the place suggested, and
// its rows and list lines must follow the scale; told 96 dpi again in its first place, it must be as it was.
//
//   hosts_driver.exe [--dpi N] TOOL.exe TEXT HOST...
//
// Standard output: "line <text>" for each listed line, "copied <text>", "status <text>", and "refusal
// <text>" when the dialog refused a host. Standard error: the verdict, "hosts_driver: PASS" or
// "hosts_driver: FAIL: <why>". Exit code 0 passed, 1 failed, 2 bad arguments.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "dpi_changed.h"
#include "main_window_ids.h"
#include "utf8_text.h"
#include "vantrel/product.h"

namespace {

constexpr wchar_t kTitle[] = L"" VANTREL_WINDOW_TITLE;
constexpr DWORD kWaitMs = 60000;

struct Failure {
  std::string why;
};

void check(bool condition, const std::string& why) {
  if (!condition) throw Failure{why};
}

template <typename Done>
bool wait_until(DWORD ms, Done done) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  while (!done()) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(50);
  }
  return true;
}

std::wstring text_of(HWND control) {
  DWORD_PTR length = 0;
  SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kWaitMs, &length);
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                      kWaitMs, &got);
  text.resize(got);
  return text;
}

std::wstring item_text(HWND list, int row) {
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
  if (length == LB_ERR) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got =
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got == LB_ERR ? 0 : static_cast<std::size_t>(got));
  return text;
}

std::wstring clipboard_text() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) text = chars;
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

HWND child_of_class(HWND parent, const wchar_t* wanted) {
  struct Search {
    const wchar_t* wanted;
    HWND found;
  } search{wanted, nullptr};
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM into) -> BOOL {
        auto& looking = *reinterpret_cast<Search*>(into);
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        if (_wcsicmp(name, looking.wanted) != 0) return TRUE;
        looking.found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// What shows the dialog's scale: its place, the height of its rows (Add's) and of its list's lines.
struct DialogLook {
  RECT frame{};
  long row = 0;
  long list_line = 0;
};

DialogLook look_of(HWND dialog) {
  DialogLook look;
  GetWindowRect(dialog, &look.frame);
  RECT add{};
  GetWindowRect(GetDlgItem(dialog, ids::kAddHost), &add);
  look.row = add.bottom - add.top;
  look.list_line =
      static_cast<long>(SendMessageW(GetDlgItem(dialog, ids::kHostList), LB_GETITEMHEIGHT, 0, 0));
  return look;
}

void check_dpi_change(HANDLE process, HWND dialog, int dpi) {
  const DialogLook before = look_of(dialog);
  const RECT& frame = before.frame;
  const RECT suggested{frame.left, frame.top,
                       frame.left + MulDiv(frame.right - frame.left, dpi, USER_DEFAULT_SCREEN_DPI),
                       frame.top + MulDiv(frame.bottom - frame.top, dpi, USER_DEFAULT_SCREEN_DPI)};
  std::string failed = send_dpi_changed(process, dialog, dpi, suggested, kWaitMs);
  check(failed.empty(), failed);
  const DialogLook after = look_of(dialog);
  const std::string seen = "row " + std::to_string(before.row) + " -> " + std::to_string(after.row) +
                           " px, list line " + std::to_string(before.list_line) + " -> " +
                           std::to_string(after.list_line) + " px";
  check(EqualRect(&after.frame, &suggested) != FALSE, "the dialog did not take the place Windows suggested");
  check(grew_by(before.row, after.row, dpi) && grew_by(before.list_line, after.list_line, dpi),
        "the dialog did not follow the scale of " + std::to_string(dpi) + " dpi: " + seen);
  std::fprintf(stderr, "hosts_driver: at %d dpi: %s\n", dpi, seen.c_str());
  failed = send_dpi_changed(process, dialog, USER_DEFAULT_SCREEN_DPI, frame, kWaitMs);
  check(failed.empty(), failed);
  const DialogLook back = look_of(dialog);
  check(
      EqualRect(&back.frame, &frame) != FALSE && back.row == before.row && back.list_line == before.list_line,
      "back at 96 dpi the dialog is not as it was");
  std::fputs("hosts_driver: back at 96 dpi as it was\n", stderr);
}

void drive(const std::wstring& tool, const std::wstring& wanted, const std::vector<std::wstring>& hosts,
           int dpi) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + tool + L"\"";
  check(CreateProcessW(tool.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process) != FALSE,
        "cannot start the window");
  HWND window = nullptr;
  check(wait_until(kWaitMs, [&] { return (window = FindWindowW(nullptr, kTitle)) != nullptr; }), "no window");
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(ids::kDiscoverThrough, 0), 0);
  HWND dialog = nullptr;
  check(wait_until(kWaitMs,
                   [&] {
                     dialog = FindWindowW(L"VantrelHostsDialog", nullptr);
                     return dialog != nullptr && IsWindowVisible(dialog);
                   }),
        "the hosts dialog did not open");
  if (dpi > 0) check_dpi_change(process.hProcess, dialog, dpi);
  for (const std::wstring& host : hosts) {
    SetWindowTextW(GetDlgItem(dialog, ids::kHostField), host.c_str());
    SendMessageW(GetDlgItem(dialog, ids::kAddHost), BM_CLICK, 0, 0);
    const HWND refusal = GetDlgItem(dialog, ids::kHostRefusal);
    if (IsWindowVisible(refusal)) std::printf("refusal %s\n", utf8(text_of(refusal)).c_str());
  }
  const HWND status = child_of_class(window, L"msctls_statusbar32");
  check(status != nullptr, "no status line");
  std::wstring said;
  const auto holds_all = [&] {
    said = text_of(status);
    for (std::size_t from = 0; from <= wanted.size();) {
      const std::size_t bar = std::min(wanted.find(L'|', from), wanted.size());
      if (said.find(wanted.substr(from, bar - from)) == std::wstring::npos) return false;
      from = bar + 1;
    }
    return true;
  };
  const bool held = wait_until(kWaitMs, holds_all);
  std::printf("status %s\n", utf8(said).c_str());
  check(held, "the status line never held \"" + utf8(wanted) + "\"");
  const HWND list = GetDlgItem(window, ids::kList);
  const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int row = 0; row < count; ++row) std::printf("line %s\n", utf8(item_text(list, row)).c_str());
  if (count > 0) {
    SendMessageW(list, LB_SETSEL, TRUE, 0);
    const DWORD before = GetClipboardSequenceNumber();
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(ids::kCopy, 0), 0);
    check(wait_until(kWaitMs, [&] { return GetClipboardSequenceNumber() != before; }), "Copy copied nothing");
    std::printf("copied %s\n", utf8(clipboard_text()).c_str());
  }
  std::fflush(stdout);
  PostMessageW(window, WM_CLOSE, 0, 0);
  check(WaitForSingleObject(process.hProcess, kWaitMs) == WAIT_OBJECT_0, "the window did not close");
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int dpi = 0;
  if (argc > 2 && std::wstring(argv[1]) == L"--dpi") {
    dpi = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
    argv += 2;
    argc -= 2;
  }
  if (argc < 4 || dpi < 0) {
    std::fputs("usage: hosts_driver.exe [--dpi N] TOOL.exe TEXT HOST...\n", stderr);
    return 2;
  }
  _setmode(_fileno(stdout), _O_BINARY);
  try {
    drive(argv[1], argv[2], std::vector<std::wstring>(argv + 3, argv + argc), dpi);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "hosts_driver: FAIL: %s\n", failure.why.c_str());
    return 1;
  }
  std::fputs("hosts_driver: PASS\n", stderr);
  return 0;
}

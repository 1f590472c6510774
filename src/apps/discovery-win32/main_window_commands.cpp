// The main window's commands: from the buttons, the keys and the list's context menu.
#include <array>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include "main_window_ids.h"
#include "main_window_win32.h"
#include "open_dialog.h"
#include "save_dialog.h"
#include "sort_choices.h"
#include "vantrel/device_export.h"
#include "vantrel/diagnostics.h"
#include "vantrel/file_save.h"
#include "win32_texts.h"

namespace {

using words::kSortChoices;

// A copy finding the clipboard held by another program tries again on a timer, never by sleeping on
// the GUI thread: kClipboardTries attempts in all, over about 200 ms.
constexpr UINT kClipboardRetryMs = 20;
constexpr int kClipboardTries = 10;

UINT menu_item(bool enabled) {
  return UINT{MF_STRING} | (enabled ? UINT{MF_ENABLED} : UINT{MF_GRAYED});
}

// The Sort by submenu, the model's key checked; null when Windows has no menu to give.
HMENU sort_menu(SortKey current) {
  HMENU sorts = CreatePopupMenu();
  if (sorts == nullptr) return nullptr;
  for (std::size_t i = 0; i < kSortChoices.size(); ++i) {
    const UINT checked = kSortChoices[i].key == current ? UINT{MF_CHECKED} : UINT{MF_UNCHECKED};
    AppendMenuW(sorts, UINT{MF_STRING} | checked, ids::kSortFirst + i, wide(kSortChoices[i].words).c_str());
  }
  return sorts;
}

}  // namespace

void MainWindow::on_command(WORD id) {
  switch (id) {
    case ids::kRefresh:
      btn_exit_cb();
      break;
    case ids::kCopy:
      if (GetFocus() == find_) {
        SendMessageW(find_, WM_COPY, 0, 0);
      } else {
        copy(list_.selected_lines());
      }
      break;
    case ids::kCopyAll:
      copy(list_.all_lines());
      break;
    case ids::kSelectAll:
      if (GetFocus() == find_) {
        SendMessageW(find_, EM_SETSEL, 0, -1);
      } else {
        SendMessageW(list(), LB_SETSEL, TRUE, -1);
      }
      break;
    case ids::kFind:
      open_find();
      break;
    case ids::kCloseFind:
      close_find();
      break;
    case ids::kSave:
      save_list();
      break;
    case ids::kKeepWatching:
      show(model_.set_watching(!model_.watching()));
      break;
    case ids::kOpenInventory:
      open_inventory();
      break;
    case ids::kCloseInventory:
      show(model_.close_inventory());
      break;
    case ids::kDiscoverThrough:
      hosts_.open(hwnd_, dpi_);
      break;
    default:
      if (id >= ids::kSortFirst && id - ids::kSortFirst < static_cast<int>(kSortChoices.size()))
        show(model_.set_sort(kSortChoices[static_cast<std::size_t>(id - ids::kSortFirst)].key));
      break;
  }
}

void MainWindow::copy(const std::vector<std::wstring>& lines) {
  if (lines.empty()) return;  // leaves the clipboard alone
  pending_copy_ = join_lines(lines);
  copy_tries_ = 0;
  try_copy();
}

void MainWindow::try_copy() {
  KillTimer(hwnd_, ids::kClipboardTimer);
  const ClipboardResult result = copy_text_to_clipboard(hwnd_, pending_copy_);
  if (result.busy() && ++copy_tries_ < kClipboardTries) {
    SetTimer(hwnd_, ids::kClipboardTimer, kClipboardRetryMs, nullptr);
    return;
  }
  std::wstring().swap(pending_copy_);  // a copy of thousands of lines gives its memory back
  if (!result.ok()) tell_copy_failed(result);
}

// A Windows user sees no standard error: the window says it, and the line stays for logs.
void MainWindow::tell_copy_failed(const ClipboardResult& result) {
  diag::print(diag::Stream::err, "Copy: clipboard not written: error %lu\n", result.code);
  wchar_t message[256];
  if (result.busy()) {
    std::swprintf(message, std::size(message), texts::kCopyBusy, result.code);
  } else {
    std::swprintf(message, std::size(message), texts::kCopyFailed, result.code);
  }
  MessageBoxW(hwnd_, message, texts::kWindowTitle, MB_OK | MB_ICONWARNING);
}

void MainWindow::show_context_menu(LPARAM where) {
  POINT at{static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
  if (at.x == -1 && at.y == -1) {  // from the keyboard (Shift+F10, the menu key): at the list's corner
    at = {0, 0};
    ClientToScreen(list(), &at);
  }
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  const MenuState state = menu_state(model_, list_.any_selected());
  AppendMenuW(menu, menu_item(state.copy), ids::kCopy, wide(words::kCopy).c_str());
  AppendMenuW(menu, menu_item(state.copy_all), ids::kCopyAll, wide(words::kCopyAll).c_str());
  AppendMenuW(menu, menu_item(state.save), ids::kSave, wide(words::kSaveList).c_str());
  if (HMENU sorts = sort_menu(model_.sort_key())) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sorts), wide(words::kSortBy).c_str());
  }
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  const UINT watching = model_.watching() ? UINT{MF_CHECKED} : UINT{MF_UNCHECKED};
  AppendMenuW(menu, UINT{MF_STRING} | watching, ids::kKeepWatching,
              (wide(words::kKeepWatching) + L"\tCtrl+K").c_str());
  AppendMenuW(menu, MF_STRING, ids::kOpenInventory, (wide(words::kOpenInventory) + L"\tCtrl+O").c_str());
  AppendMenuW(menu, menu_item(state.close_inventory), ids::kCloseInventory,
              wide(words::kCloseInventory).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, ids::kDiscoverThrough, wide(words::kDiscoverThrough).c_str());
  const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr);
  DestroyMenu(menu);
  if (chosen > 0) on_command(static_cast<WORD>(chosen));
}

void MainWindow::open_find(wchar_t first) {
  if (!find_open_) {
    find_open_ = true;
    lay_out();
    ShowWindow(find_, SW_SHOW);
    find_changed();  // the model finds from now on
  }
  SetFocus(find_);
  if (first != 0) {
    SendMessageW(find_, WM_CHAR, first, 0);
  } else {
    SendMessageW(find_, EM_SETSEL, 0, -1);
  }
}

void MainWindow::close_find() {
  if (!find_open_) return;
  find_open_ = false;
  SetWindowTextW(find_, L"");  // empty for the next find; its EN_CHANGE comes while closed
  ShowWindow(find_, SW_HIDE);
  lay_out();
  show(model_.set_find(std::nullopt));
  SetFocus(list());
}

void MainWindow::find_changed() {
  if (!find_open_) return;
  const int length = GetWindowTextLengthW(find_);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(find_, text.data(), length + 1)));
  show(model_.set_find(to_utf8(text)));
}

// What is shown, in the order shown, in the format the file's extension names.
void MainWindow::save_list() {
  const SaveChoice choice = ask_where_to_save(hwnd_);
  if (choice.failure) tell_save_failed(*choice.failure);
  if (!choice.path) return;
  const std::string path = to_utf8(*choice.path);
  const std::string contents = model_.export_rows(list_.shown_rows(), format_for(path));
  if (const std::optional<std::string> error = save_file(path, contents)) tell_save_failed(*error);
}

void MainWindow::open_inventory() {
  const OpenChoice choice = ask_which_inventory(hwnd_);
  if (choice.failure) tell(*choice.failure);
  if (choice.path) open_inventory(*choice.path);
}

// The time from reading the file to the list painted goes to the log: a big plan's cost, where no
// profiler runs.
void MainWindow::open_inventory(const std::wstring& path) {
  const auto start = std::chrono::steady_clock::now();
  const InventoryOpened opened = model_.open_inventory(to_utf8(path));
  show(opened.changes);
  if (opened.error.empty()) {
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    diag::print(diag::Stream::err, "Open inventory: %zu planned, read and shown in %.1f ms\n",
                model_.missing_rows(),
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  if (!opened.error.empty()) tell(opened.error);
  if (!opened.notes.empty()) tell(opened.notes);
}

// One file dropped is opened as the inventory; several are left alone (which one would be the plan?).
void MainWindow::on_drop(HDROP drop) {
  std::wstring path;
  if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    path.resize(length + 1);
    path.resize(DragQueryFileW(drop, 0, path.data(), length + 1));
  }
  DragFinish(drop);
  if (!path.empty()) open_inventory(path);
}

void MainWindow::tell(const std::string& message) {
  MessageBoxW(hwnd_, to_utf16(message).c_str(), texts::kWindowTitle, MB_OK | MB_ICONWARNING);
}

void MainWindow::tell_save_failed(const std::string& reason) {
  diag::print(diag::Stream::err, "Save: %s\n", reason.c_str());
  std::array<char, 1024> message{};
  std::snprintf(message.data(), message.size(), words::kSaveFailed, reason.c_str());
  MessageBoxW(hwnd_, to_utf16(message.data()).c_str(), texts::kWindowTitle, MB_OK | MB_ICONWARNING);
}

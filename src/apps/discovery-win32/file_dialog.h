// What the Open inventory and the Save dialogs share: the common dialog's set-up, with the buffers it
// points at, and the result it gives.
#pragma once

#include <windows.h>
// commdlg.h after windows.h, which it needs
#include <commdlg.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The path chosen, or why the dialog itself failed. Neither when cancelled.
struct FileChoice {
  std::optional<std::wstring> path;
  std::optional<std::string> failure;
};

// A file type the dialog offers: its name and its pattern ("Text (*.txt)", "*.txt").
using FileFilter = std::pair<std::wstring, std::wstring>;

class FileDialog {
 public:
  // The dialog of `owner` titled `title`, offering `filters` (the first chosen), with `flags` added to
  // those both dialogs take.
  FileDialog(HWND owner, const char* title, const std::vector<FileFilter>& filters, DWORD flags);
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;

  // The structure to adjust further and to hand to GetOpenFileNameW or GetSaveFileNameW.
  OPENFILENAMEW& dialog() { return dialog_; }
  // What the call gave (`shown`: its return value); `what` names the dialog in a failure.
  FileChoice choice(BOOL shown, const char* what) const;

 private:
  std::wstring filter_;  // "name\0pattern\0" each, and one more zero to end them
  std::wstring title_;
  std::array<wchar_t, 32768> name_{};  // the longest path Windows takes
  OPENFILENAMEW dialog_{};
};

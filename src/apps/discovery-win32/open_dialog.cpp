#include "open_dialog.h"

#include <commdlg.h>

#include <array>

#include "win32_texts.h"

namespace {

// "Device lists and plans\0*.txt;*.csv;*.json\0All files\0*.*\0\0".
std::wstring type_filter() {
  std::wstring filter = wide(words::kInventoryFiles);
  filter.push_back(L'\0');
  filter += wide(words::kInventoryPatterns);
  filter.push_back(L'\0');
  filter += wide(words::kAllFiles);
  filter.push_back(L'\0');
  filter += L"*.*";
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  return filter;
}

}  // namespace

OpenChoice ask_which_inventory(HWND owner) {
  const std::wstring filter = type_filter();
  const std::wstring title = wide(words::kOpenInventoryTitle);
  std::array<wchar_t, 32768> name{};  // the longest path Windows takes
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&dialog)) {
    if (const DWORD error = CommDlgExtendedError(); error != 0)
      return {std::nullopt, "the open dialog failed (error " + std::to_string(error) + ")"};
    return {};
  }
  return {std::wstring(name.data()), std::nullopt};
}

#include "save_dialog.h"

#include <commdlg.h>

#include <algorithm>
#include <array>

#include "win32_texts.h"

namespace {

using words::kFileTypes;  // the dialog's types (nFilterIndex counts from 1)

// Whether the last part of `path` has an extension of its own.
bool has_extension(const std::wstring& path) {
  const std::size_t dot = path.find_last_of(L'.');
  const std::size_t slash = path.find_last_of(L"\\/");
  return dot != std::wstring::npos && dot + 1 < path.size() && (slash == std::wstring::npos || dot > slash);
}

// The types, "name\0pattern\0" each, and one more zero to end them.
std::wstring type_filter() {
  std::wstring filter;
  for (const words::FileType& type : kFileTypes) {
    filter += wide(type.words);
    filter.push_back(L'\0');
    filter += L"*" + wide(type.extension);
    filter.push_back(L'\0');
  }
  filter.push_back(L'\0');
  return filter;
}

}  // namespace

SaveChoice ask_where_to_save(HWND owner) {
  const std::wstring filter = type_filter();
  const std::wstring title = wide(words::kSaveTitle);
  std::array<wchar_t, 32768> name{};  // the longest path Windows takes
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog)) {
    if (const DWORD error = CommDlgExtendedError(); error != 0)
      return {std::nullopt, "the save dialog failed (error " + std::to_string(error) + ")"};
    return {};
  }
  std::wstring path = name.data();
  // The name's own extension decides; without one, the chosen type gives both extension and format.
  const std::size_t type = std::clamp<std::size_t>(dialog.nFilterIndex, 1, kFileTypes.size()) - 1;
  if (!has_extension(path)) path += wide(kFileTypes[type].extension);
  return {std::move(path), std::nullopt};
}

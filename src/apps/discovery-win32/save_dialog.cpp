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

// The last part of `path`: the name the question names.
std::wstring file_name(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Whether to replace `path`, which is there already: asked before anything is written. No is the default.
bool may_replace(HWND owner, const std::wstring& path) {
  std::wstring question = wide(words::kReplaceQuestion);
  question.replace(question.find(L"%s"), 2, file_name(path));
  return MessageBoxW(owner, question.c_str(), wide(words::kSaveTitle).c_str(),
                     MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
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
  // With a default extension set, the dialog adds the chosen type's extension to a name typed without one
  // before it asks whether to replace the file, so that it asks about the file that would be replaced.
  const std::wstring first_extension = wide(kFileTypes.front().extension).substr(1);
  dialog.lpstrDefExt = first_extension.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog)) {
    if (const DWORD error = CommDlgExtendedError(); error != 0)
      return {std::nullopt, "the save dialog failed (error " + std::to_string(error) + ")"};
    return {};
  }
  std::wstring path = name.data();
  // The name's own extension decides; without one, the chosen type gives both extension and format.
  const std::size_t type = std::clamp<std::size_t>(dialog.nFilterIndex, 1, kFileTypes.size()) - 1;
  // A dialog that gave the name back as typed: the extension is added here, and the question asked here.
  if (!has_extension(path)) {
    path += wide(kFileTypes[type].extension);
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && !may_replace(owner, path)) return {};
  }
  return {std::move(path), std::nullopt};
}

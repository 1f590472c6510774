#include "save_dialog.h"

#include <algorithm>
#include <vector>

#include "win32_texts.h"

namespace {

using words::kFileTypes;  // the dialog's types (nFilterIndex counts from 1)

// Whether the last part of `path` has an extension of its own.
bool has_extension(const std::wstring& path) {
  const std::size_t dot = path.find_last_of(L'.');
  const std::size_t slash = path.find_last_of(L"\\/");
  return dot != std::wstring::npos && dot + 1 < path.size() && (slash == std::wstring::npos || dot > slash);
}

// The types, in the order offered.
std::vector<FileFilter> type_filters() {
  std::vector<FileFilter> filters;
  for (const words::FileType& type : kFileTypes)
    filters.emplace_back(wide(type.words), L"*" + wide(type.extension));
  return filters;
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
  FileDialog save(owner, words::kSaveTitle, type_filters(), OFN_OVERWRITEPROMPT);
  OPENFILENAMEW& dialog = save.dialog();
  // With a default extension set, the dialog adds the chosen type's extension to a name typed without one
  // before it asks whether to replace the file, so that it asks about the file that would be replaced.
  const std::wstring first_extension = wide(kFileTypes.front().extension).substr(1);
  dialog.lpstrDefExt = first_extension.c_str();
  SaveChoice chosen = save.choice(GetSaveFileNameW(&dialog), "save");
  if (!chosen.path) return chosen;
  std::wstring path = std::move(*chosen.path);
  // The name's own extension decides; without one, the chosen type gives both extension and format.
  const std::size_t type = std::clamp<std::size_t>(dialog.nFilterIndex, 1, kFileTypes.size()) - 1;
  // A dialog that gave the name back as typed: the extension is added here, and the question asked here.
  if (!has_extension(path)) {
    path += wide(kFileTypes[type].extension);
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && !may_replace(owner, path)) return {};
  }
  return {std::move(path), std::nullopt};
}

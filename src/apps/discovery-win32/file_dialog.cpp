/*
 * Builds an OPENFILENAMEW whose pointers lead into this object's own filter, title and path
 * buffers, which is why copying is deleted. It then turns the dialog call's result into a path, a
 * failure text or, on cancel, neither.
 */
#include "file_dialog.h"

#include "win32_texts.h"

FileDialog::FileDialog(HWND owner, const char* title, const std::vector<FileFilter>& filters, DWORD flags)
    : title_(wide(title)) {
  for (const auto& [name, pattern] : filters) {
    filter_ += name;
    filter_.push_back(L'\0');
    filter_ += pattern;
    filter_.push_back(L'\0');
  }
  filter_.push_back(L'\0');
  dialog_.lStructSize = sizeof dialog_;
  dialog_.hwndOwner = owner;
  dialog_.lpstrFilter = filter_.c_str();
  dialog_.nFilterIndex = 1;
  dialog_.lpstrFile = name_.data();
  dialog_.nMaxFile = static_cast<DWORD>(name_.size());
  dialog_.lpstrTitle = title_.c_str();
  dialog_.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | flags;
}

FileChoice FileDialog::choice(BOOL shown, const char* what) const {
  if (shown) return {std::wstring(name_.data()), std::nullopt};
  // Zero from CommDlgExtendedError means the user cancelled, which gives an empty FileChoice.
  if (const DWORD error = CommDlgExtendedError(); error != 0)
    return {std::nullopt,
            std::string("the ") + what + " dialog failed (error " + std::to_string(error) + ")"};
  return {};
}

/*
 * Asks through the standard Open dialog for an existing plan file, filtered to inventory patterns
 * or all files.
 */
#include "open_dialog.h"

#include "win32_texts.h"

OpenChoice ask_which_inventory(HWND owner) {
  // OFN_FILEMUSTEXIST makes the dialog itself refuse a name that is not an existing file.
  FileDialog open(
      owner, words::kOpenInventoryTitle,
      {{wide(words::kInventoryFiles), wide(words::kInventoryPatterns)}, {wide(words::kAllFiles), L"*.*"}},
      OFN_FILEMUSTEXIST);
  return open.choice(GetOpenFileNameW(&open.dialog()), "open");
}

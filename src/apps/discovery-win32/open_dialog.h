// The Open inventory dialog: which plan file to read.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

// The path chosen, or why the dialog itself failed. Neither when cancelled.
struct OpenChoice {
  std::optional<std::wstring> path;
  std::optional<std::string> failure;
};

OpenChoice ask_which_inventory(HWND owner);

// The Open inventory dialog: which plan file to read.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "file_dialog.h"

// The path chosen, or why the dialog itself failed. Neither when cancelled.
using OpenChoice = FileChoice;

OpenChoice ask_which_inventory(HWND owner);

// The Save dialog: where to write the list, and in which format.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "file_dialog.h"

// What the user chose: the path (given the chosen type's extension when the name has none), or why the
// dialog itself failed. Neither when cancelled, or when the user would not replace the file named.
using SaveChoice = FileChoice;

SaveChoice ask_where_to_save(HWND owner);

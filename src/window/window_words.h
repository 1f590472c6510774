// Every text the window shows, for both front ends, in UTF-8 (the Win32 one converts them for the W
// functions), and the layout's measures.
#pragma once

#include <array>

#include "vantrel/product.h"

namespace words {
inline constexpr char kWindowTitle[] = VANTREL_WINDOW_TITLE;
inline constexpr char kRefresh[] = "Refresh";
inline constexpr char kCopy[] = "Copy";
inline constexpr char kCopyAll[] = "Copy all";
inline constexpr char kSaveList[] = "Save list\xE2\x80\xA6";  // "Save list…": it asks where first
inline constexpr char kSortBy[] = "Sort by";
inline constexpr char kSortArrival[] = "Arrival";
inline constexpr char kSortAddress[] = "Address";
inline constexpr char kSortModel[] = "Model";
inline constexpr char kSortSerial[] = "Serial number";
inline constexpr char kFind[] = "Find";
inline constexpr char kFindHint[] = "Find: part of a line (Esc closes)";
inline constexpr char kListName[] = "Devices";
// The watch: its menu entry (checked while on), the tags drawn after a marked line, and its tooltip words.
inline constexpr char kKeepWatching[] = "Keep watching";
inline constexpr char kTagGone[] = "gone";
inline constexpr char kTagNew[] = "new";
inline constexpr char kTagChanged[] = "changed";
// %s: the local time of its last answer.
inline constexpr char kGoneSince[] = "Not answering since %s";
inline constexpr char kNewWords[] = "New: not seen since the watch began";
inline constexpr char kChangedWords[] = "Its line changed in this probe round";
// The inventory: its menu entries (Ctrl+O opens), its open dialog, its status items and tooltip words.
inline constexpr char kOpenInventory[] = "Open inventory\xE2\x80\xA6";  // "Open inventory…": it asks which
inline constexpr char kCloseInventory[] = "Close inventory";
inline constexpr char kOpenInventoryTitle[] = "Open an inventory";
inline constexpr char kInventoryFiles[] = "Device lists and plans (*.txt;*.csv;*.json)";
inline constexpr char kInventoryPatterns[] = "*.txt;*.csv;*.json";
inline constexpr char kAllFiles[] = "All files (*)";
inline constexpr char kPlanned[] = "planned";
inline constexpr char kMissing[] = "missing";
inline constexpr char kUnexpected[] = "unexpected";
inline constexpr char kMoved[] = "moved";
inline constexpr char kMissingWords[] = "Missing: planned, and no answer since Refresh";
inline constexpr char kUnexpectedWords[] = "Unexpected: not in the inventory";
// %s: the planned address.
inline constexpr char kMovedWords[] = "Moved: planned at %s";
// A plan that could not be read; %s: where and why ("line 7: no serial number"). The list stays as it was.
inline constexpr char kInventoryNotOpened[] = "The inventory was not opened: %s";
// Serial numbers planned twice; %s: one note per line.
inline constexpr char kPlannedTwice[] =
    "Some serial numbers are planned more than once; the first is kept:\n%s";
// The far hosts: the menu entry and its dialog.
inline constexpr char kDiscoverThrough[] = "Discover through SSH host\xE2\x80\xA6";  // "…": it asks which
inline constexpr char kHostsTitle[] = "Discover through SSH hosts";
inline constexpr char kHostsNote[] =
    "Devices that these hosts hear are listed beside this computer's, through the system's ssh. The hosts "
    "are "
    "kept until the window closes.";
inline constexpr char kHostHint[] = "Host, as ssh knows it (user@host)";
inline constexpr char kAddHost[] = "Add";
inline constexpr char kRemoveHost[] = "Remove";
inline constexpr char kStatusName[] = "Status";
inline constexpr char kSaveTitle[] = "Save the device list";
// The save dialog's file types, in the order offered; the chosen one decides the format.
inline constexpr char kTextFiles[] = "Text (*.txt)";
inline constexpr char kCsvFiles[] = "CSV (*.csv)";
inline constexpr char kJsonFiles[] = "JSON (*.json)";
// A save that failed; %s is the reason.
inline constexpr char kSaveFailed[] = "The list was not saved: %s";
// Asked before a file is replaced; %s is its name.
inline constexpr char kReplaceQuestion[] = "%s already exists.\nDo you want to replace it?";

// The save dialog's file types, in the order offered; a name without an extension gets its type's.
struct FileType {
  const char* words;
  const char* extension;
};
inline constexpr std::array<FileType, 3> kFileTypes = {
    {{kTextFiles, ".txt"}, {kCsvFiles, ".csv"}, {kJsonFiles, ".json"}}};
}  // namespace words

namespace layout {
inline constexpr int kMargin = 10;         // around the button and the list
inline constexpr int kGap = 10;            // between the button, the list, the find field, the status line
inline constexpr int kButtonPadding = 10;  // around the button's text, on every side
}  // namespace layout

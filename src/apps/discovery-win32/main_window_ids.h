// The main window's command, control and timer ids.
#pragma once

#include <windows.h>

namespace ids {

// Command and control ids, above IDOK and IDCANCEL, which the dialog manager sends for Enter and Escape.
inline constexpr WORD kRefresh = 101;
inline constexpr WORD kCopy = 102;
inline constexpr WORD kCopyAll = 103;
inline constexpr WORD kSelectAll = 104;
inline constexpr WORD kList = 105;
inline constexpr WORD kStatus = 106;
inline constexpr WORD kSave = 107;
inline constexpr WORD kFind = 108;
inline constexpr WORD kCloseFind = 109;
inline constexpr WORD kFindField = 110;
// A child of the list, not of the window: why the list is empty (the test driver finds it by this id),
// and its words, a child of the note.
inline constexpr WORD kEmptyListNote = 111;
inline constexpr WORD kEmptyListWords = 115;
inline constexpr WORD kKeepWatching = 112;  // the test driver sends it too
inline constexpr WORD kOpenInventory = 113;
inline constexpr WORD kCloseInventory = 114;   // the test driver sends it too
inline constexpr WORD kDiscoverThrough = 116;  // the test driver sends it too
// The hosts dialog's controls (the test driver finds them by these ids).
inline constexpr WORD kHostField = 130;
inline constexpr WORD kAddHost = 131;
inline constexpr WORD kHostRefusal = 132;
inline constexpr WORD kHostList = 133;
inline constexpr WORD kRemoveHost = 134;
// One per SortKey, in its order (the test driver sends kSortFirst + 1 for Address).
inline constexpr WORD kSortFirst = 120;

// WM_COMMAND's notification code for a menu item or a button click, and for an accelerator.
inline constexpr WORD kFromMenuOrClick = 0;
inline constexpr WORD kFromAccelerator = 1;

// Brings the next slice of replies while input or painting waits (see replies_waiting).
inline constexpr UINT_PTR kRepliesTimer = 1;
// A copy finding the clipboard held by another program tries again on it.
inline constexpr UINT_PTR kClipboardTimer = 2;
// Brings the hint that nobody answered a probe.
inline constexpr UINT_PTR kSilenceTimer = 3;
// Brings a trickle's replies a moment after the last listing (PumpPacer).
inline constexpr UINT_PTR kPaceTimer = 4;
// Repeats while the window keeps watching: the next probe round.
inline constexpr UINT_PTR kWatchTimer = 5;

}  // namespace ids

// How the list box's owner draws an item: the warning mark of a flagged line, then the line, greyed when
// the watch marks it gone or it is a missing line, and after it the inventory's words and the watch tags.
#pragma once

#include <windows.h>

#include <string>

// Room for the warning mark before every line, flagged or not, so that the lines stay aligned.
int mark_width(HWND list_box);

// The line of item `index` exactly as the list box holds it; empty when there is none.
std::wstring line_at(HWND list_box, int index);

// Draws one item: its warning mark when its data has problem bits, then its line, then `via` ("via gw")
// and its watch tags (its data's second byte, row_mark::*). From the parent's WM_DRAWITEM.
void draw_list_item(const DRAWITEMSTRUCT& item, const std::wstring& via = {});

// What a window shows, as a person would see it: the colours on the screen, and how tall words wrap in the
// system's message font.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The colours shown in `area` (screen coordinates), row by row, as COLORREFs; empty when the screen cannot
// be read.
std::vector<COLORREF> screen_colours(const RECT& area);

// How tall `text` wraps to `width` pixels in the message font at 96 DPI, drawn as a STATIC draws it.
long wrapped_height(const std::wstring& text, long width);

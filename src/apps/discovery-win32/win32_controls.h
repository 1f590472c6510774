// Making the window's controls: the font they share, their measures, the child windows themselves.
#pragma once

#include <windows.h>

#include <string>

// The system's message font (what dialogs use today); controls otherwise get the old bitmap system font.
// `owned`: the caller must delete it, which a stock object must not be.
HFONT message_font(bool& owned);

SIZE text_extent(HWND window, HFONT font, const wchar_t* text);

// A visible child control in the Tab order, with command id `id`.
HWND make_control(HWND parent, HINSTANCE instance, DWORD ex_style, const wchar_t* window_class,
                  const wchar_t* text, DWORD style, WORD id);

// A hidden label just before a control in the Z-order: what screen readers give as the control's name.
HWND make_label(HWND parent, HINSTANCE instance, const std::wstring& name);

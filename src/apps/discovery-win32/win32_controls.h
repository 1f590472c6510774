// Making the window's controls: their measures, the child windows themselves (their font: window_scale.h).
#pragma once

#include <windows.h>

#include <string>

SIZE text_extent(HWND window, HFONT font, const wchar_t* text);

// A visible child control in the Tab order, with command id `id`.
HWND make_control(HWND parent, HINSTANCE instance, DWORD ex_style, const wchar_t* window_class,
                  const wchar_t* text, DWORD style, WORD id);

// A hidden label just before a control in the Z-order: what screen readers give as the control's name.
HWND make_label(HWND parent, HINSTANCE instance, const std::wstring& name);

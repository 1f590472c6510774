/*
 * Measures a string in a font on a window's screen context, and creates child controls and hidden
 * labels at position and size zero, so they must be moved and sized after creation.
 */
#include "win32_controls.h"

#include <cwchar>

SIZE text_extent(HWND window, HFONT font, const wchar_t* text) {
  SIZE extent{};
  HDC dc = GetDC(window);
  // With no device context, the size stays {0, 0}.
  if (dc == nullptr) return extent;
  HGDIOBJ previous = SelectObject(dc, font);
  GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &extent);
  // The previous object goes back in before the context is released.
  SelectObject(dc, previous);
  ReleaseDC(window, dc);
  return extent;
}

HWND make_control(HWND parent, HINSTANCE instance, DWORD ex_style, const wchar_t* window_class,
                  const wchar_t* text, DWORD style, WORD id) {
  return CreateWindowExW(ex_style, window_class, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 0, 0,
                         parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance, nullptr);
}

HWND make_label(HWND parent, HINSTANCE instance, const std::wstring& name) {
  return CreateWindowExW(0, L"STATIC", name.c_str(), WS_CHILD | SS_LEFT, 0, 0, 0, 0, parent, nullptr,
                         instance, nullptr);
}

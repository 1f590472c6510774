/*
 * Reads a window's look back through GDI for tests: screen_colours copies a screen area into a
 * 32-bit DIB section and turns each pixel into a COLORREF, and wrapped_height measures text in the
 * system's message font.
 */
#include "screen_look.h"

#include <cstdint>

std::vector<COLORREF> screen_colours(const RECT& area) {
  const long width = area.right - area.left;
  const long height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return {};
  HDC screen = GetDC(nullptr);
  HDC copy = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  // The negative height makes the DIB top-down, so pixels run row by row from the area's top-left.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(copy, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::vector<COLORREF> colours;
  if (bitmap != nullptr) {
    HGDIOBJ previous = SelectObject(copy, bitmap);
    if (BitBlt(copy, 0, 0, width, height, screen, area.left, area.top, SRCCOPY)) {
      // Finishes the BitBlt before its bits are read through the pointer.
      GdiFlush();
      const auto* pixels = static_cast<const std::uint32_t*>(bits);  // 0x00RRGGBB
      for (long i = 0; i < width * height; ++i)
        colours.push_back(RGB((pixels[i] >> 16) & 0xFF, (pixels[i] >> 8) & 0xFF, pixels[i] & 0xFF));
    }
    SelectObject(copy, previous);
    DeleteObject(bitmap);
  }
  DeleteDC(copy);
  ReleaseDC(nullptr, screen);
  return colours;
}

long wrapped_height(const std::wstring& text, long width) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  // -1 tells callers the message font could not be found.
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) return -1;
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  HDC screen = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(screen, font);
  RECT wrapped{0, 0, width, 0};
  // With DT_CALCRECT nothing is drawn: the width stays fixed and only wrapped.bottom grows to the
  // wrapped height.
  DrawTextW(screen, text.c_str(), static_cast<int>(text.size()), &wrapped,
            DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  DeleteObject(font);
  return wrapped.bottom;
}

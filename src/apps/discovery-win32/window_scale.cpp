/*
 * Looks up the per-monitor DPI functions in user32 at run time and, where they are absent, falls
 * back to the system DPI (the screen's LOGPIXELSY, or 96 if that fails). In that fallback, system
 * metrics and the message font's height are scaled by the ratio of the requested DPI to the system
 * DPI. Layout measures scale linearly from 96 DPI.
 */
#include "window_scale.h"

#include "window_words.h"

namespace {

using DpiForWindow = UINT(WINAPI*)(HWND);
using MetricsForDpi = int(WINAPI*)(int, UINT);
using ParametersForDpi = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);

// A user32 function that only newer Windows have; null elsewhere.
template <typename Function>
Function user32_function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 == nullptr
             ? nullptr
             : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

// The DPI that GetSystemMetrics and SystemParametersInfo answer for.
int system_dpi() {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return kDefaultDpi;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDefaultDpi;
}

// The message font's description at `dpi`.
bool message_font_at(int dpi, LOGFONTW& font) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  static const auto for_dpi = user32_function<ParametersForDpi>("SystemParametersInfoForDpi");
  if (for_dpi != nullptr &&
      for_dpi(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0, static_cast<UINT>(dpi))) {
    font = metrics.lfMessageFont;
    return true;
  }
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) return false;
  font = metrics.lfMessageFont;
  // The fallback answers at the system DPI, so the height is rescaled: an lfHeight of -12 at a
  // system DPI of 96 becomes -18 at 144.
  font.lfHeight = MulDiv(font.lfHeight, dpi, system_dpi());
  return true;
}

}  // namespace

int scaled(int value, int dpi) {
  // MulDiv rounds to the nearest value: scaled(7, 144) is 10.5, which gives 11.
  return MulDiv(value, dpi, kDefaultDpi);
}

int window_dpi(HWND window) {
  static const auto for_window = user32_function<DpiForWindow>("GetDpiForWindow");
  const UINT dpi = for_window != nullptr ? for_window(window) : 0;
  // A result of 0 from GetDpiForWindow, or the function's absence, falls back to the system DPI.
  return dpi > 0 ? static_cast<int>(dpi) : system_dpi();
}

int metric_at(int index, int dpi) {
  static const auto for_dpi = user32_function<MetricsForDpi>("GetSystemMetricsForDpi");
  if (for_dpi != nullptr) return for_dpi(index, static_cast<UINT>(dpi));
  return MulDiv(GetSystemMetrics(index), dpi, system_dpi());
}

Measures Measures::at(int dpi) {
  return {scaled(layout::kMargin, dpi), scaled(layout::kGap, dpi), scaled(layout::kButtonPadding, dpi),
          scaled(480, dpi)};
}

HFONT message_font(int dpi, bool& owned) {
  LOGFONTW description{};
  if (message_font_at(dpi, description)) {
    if (HFONT font = CreateFontIndirectW(&description)) {
      owned = true;
      return font;
    }
  }
  owned = false;
  // Both a failed description and a failed font creation end here, with the stock GUI font.
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

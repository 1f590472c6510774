// The window's scale: the DPI of the screen it is on, and the measures and font that follow from it. The
// DPI functions of Windows 10 are looked up at run time: the program also starts on Windows 7 and 8, which
// lack them, and scales to the system DPI there.
#pragma once

#include <windows.h>

inline constexpr int kDefaultDpi = USER_DEFAULT_SCREEN_DPI;  // 96: 100 %, the scale the measures are given at

// `value` pixels at 96 DPI, at `dpi`.
int scaled(int value, int dpi);

// The DPI of the screen `window` is on (GetDpiForWindow), or the system's where Windows cannot say.
int window_dpi(HWND window);

// A system metric (SM_CYEDGE, ...) at `dpi`.
int metric_at(int index, int dpi);

// The layout's measures at one DPI.
struct Measures {
  int margin = 0;          // around the button and the list, and around the empty list's note
  int gap = 0;             // between the button, the list, the find field, the status line
  int button_padding = 0;  // around the button's text, on every side
  int tip_width = 0;       // the widest tooltip line before it wraps

  static Measures at(int dpi);
};

// The system's message font (what dialogs use) at `dpi`; controls otherwise get the old bitmap system
// font. `owned`: the caller must delete it, which a stock object must not be.
HFONT message_font(int dpi, bool& owned);

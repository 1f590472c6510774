// For the window drivers: WM_DPICHANGED sent as Windows sends it to a per-monitor aware window moved to a
// screen of another scale (Wine never sends it itself), and what a measure that follows the scale becomes.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

// The suggested rectangle lives in the window's process, where lParam points (Windows sends the message
// from within). Empty when the window answered; otherwise what failed, with the system's code.
inline std::string send_dpi_changed(HANDLE process, HWND window, int dpi, const RECT& suggested,
                                    DWORD wait_ms) {
  void* there = VirtualAllocEx(process, nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (there == nullptr) return "cannot allocate in the tool (error " + std::to_string(GetLastError()) + ")";
  std::string failed;
  DWORD_PTR result = 0;
  if (WriteProcessMemory(process, there, &suggested, sizeof suggested, nullptr) == FALSE) {
    failed = "cannot write into the tool (error " + std::to_string(GetLastError()) + ")";
  } else if (SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(there),
                                 SMTO_NORMAL, wait_ms, &result) == 0) {
    failed = "the window did not answer WM_DPICHANGED (error " + std::to_string(GetLastError()) + ")";
  }
  VirtualFreeEx(process, there, 0, MEM_RELEASE);
  return failed;
}

// `after` is `before` times dpi / 96, within a fifth (fonts grow by whole pixels, not exactly).
inline bool grew_by(long before, long after, int dpi) {
  const long wanted = MulDiv(before, dpi, USER_DEFAULT_SCREEN_DPI);
  return std::labs(after - wanted) * 5 <= wanted;
}

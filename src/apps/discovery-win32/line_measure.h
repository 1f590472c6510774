// The widths of device lines in a list box's font, measured once per table row and kept: a refill for a
// sort or a find reuses them instead of measuring 10,000 lines again.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

// Room for the item's own inset on both sides, so that the last character is not cut off.
inline constexpr int kExtentSlack = 8;

// Measures lines in the list box's own font, taking a device context only if a line needs measuring.
class LineMeasure {
 public:
  // `widths`: one per table row, 0 while not measured; grown to `rows`.
  LineMeasure(HWND list_box, std::vector<int>& widths, std::size_t rows);
  ~LineMeasure();
  LineMeasure(const LineMeasure&) = delete;
  LineMeasure& operator=(const LineMeasure&) = delete;

  // `row`'s width with its mark, measured from `text` the first time only.
  int width(std::size_t row, const std::wstring& text);

 private:
  bool ready();

  HWND list_box_;
  std::vector<int>& widths_;
  int mark_;
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

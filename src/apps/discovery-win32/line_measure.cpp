/*
 * Keeps line widths in a caller's vector, one per row with zero meaning unmeasured, and measures a
 * row only on its first request. The list box's device context and font are taken at that moment
 * and given back on destruction.
 */
#include "line_measure.h"

#include "list_item_drawing.h"

LineMeasure::LineMeasure(HWND list_box, std::vector<int>& widths, std::size_t rows)
    : list_box_(list_box), widths_(widths), mark_(mark_width(list_box)) {
  if (widths_.size() < rows) widths_.resize(rows, 0);
}

LineMeasure::~LineMeasure() {
  if (dc_ == nullptr) return;
  if (previous_ != nullptr) SelectObject(dc_, previous_);
  ReleaseDC(list_box_, dc_);
}

int LineMeasure::width(std::size_t row, const std::wstring& text) {
  int& width = widths_[row];
  if (width != 0 || !ready()) return width;
  SIZE extent{};
  if (GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &extent))
    width = static_cast<int>(extent.cx) + mark_ + kExtentSlack;
  return width;
}

bool LineMeasure::ready() {
  if (dc_ != nullptr) return true;
  if ((dc_ = GetDC(list_box_)) == nullptr) return false;
  const auto font = reinterpret_cast<HFONT>(SendMessageW(list_box_, WM_GETFONT, 0, 0));
  if (font != nullptr) previous_ = SelectObject(dc_, font);
  return true;
}

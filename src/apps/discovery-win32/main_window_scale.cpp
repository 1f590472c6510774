// How the main window follows its scale: the font and the measures for the DPI of the screen it is on, set
// at its creation and again when Windows moves it to a screen of another scale (WM_DPICHANGED, sent to a
// per-monitor aware window instead of stretching its bitmap).
#include <initializer_list>

#include "main_window_win32.h"
#include "win32_controls.h"
#include "win32_texts.h"

void MainWindow::apply_scale() {
  measures_ = Measures::at(dpi_);
  for (HWND control : {refresh_, list(), status_, find_, tooltip_}) {
    if (control != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  }
  const SIZE text = text_extent(refresh_, font_, wide(words::kRefresh).c_str());
  button_ = {text.cx + 2 * measures_.button_padding, text.cy + 2 * measures_.button_padding};
  // An owner-drawn list asks its item height before it has a font: the font's line height, set here.
  SendMessageW(list(), LB_SETITEMHEIGHT, 0, MAKELPARAM(text.cy + scaled(2, dpi_), 0));
  find_height_ = text.cy + 2 * metric_at(SM_CYEDGE, dpi_) + scaled(4, dpi_);
  if (tooltip_ != nullptr)
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, measures_.tip_width);  // a line per problem
  empty_note_.set_font(font_, measures_.margin);
}

// Everything in the new scale first, then the window to the place and size Windows suggests for it; the
// old font goes once no control uses it.
void MainWindow::on_dpi_changed(int dpi, const RECT& suggested) {
  if (dpi <= 0) return;
  const HFONT old_font = font_;
  const bool owned_old = own_font_;
  dpi_ = dpi;
  font_ = message_font(dpi_, own_font_);
  apply_scale();
  list_.measure_again();
  if (owned_old) DeleteObject(old_font);
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  lay_out();  // also when the size stayed, and no WM_SIZE came
  InvalidateRect(hwnd_, nullptr, TRUE);
}

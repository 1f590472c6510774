#include "empty_list_note.h"

#include <algorithm>

#include "main_window_ids.h"

namespace {

constexpr wchar_t kAreaClass[] = L"VantrelEmptyListNote";
// As a left-aligned STATIC without prefixes draws its text, so that the words measure as they show.
constexpr UINT kWordsFormat = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX;

bool register_area(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW area{};
  area.cbSize = sizeof area;
  area.lpfnWndProc = procedure;
  area.hInstance = instance;
  area.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  area.hbrBackground = GetSysColorBrush(COLOR_WINDOW);  // the list's own
  area.lpszClassName = kAreaClass;
  return RegisterClassExW(&area) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The list's colours for the words: text on its background.
LRESULT list_colours(HDC dc) {
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

}  // namespace

bool EmptyListNote::create(HWND list_box, HINSTANCE instance, HFONT font, int margin) {
  if (!register_area(instance, &EmptyListNote::area_proc)) return false;
  font_ = font;
  margin_ = margin;
  area_ =
      CreateWindowExW(0, kAreaClass, L"", WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL, 0, 0, 0, 0, list_box,
                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ids::kEmptyListNote)), instance, this);
  if (area_ == nullptr) return false;
  // SS_NOPREFIX: an interface or program name with "&" shows as it is. Without SS_NOTIFY the words let
  // the mouse through (HTTRANSPARENT), and so does the area but for its scroll bar: the list's context
  // menu works on the note as on the list.
  words_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
                           area_, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ids::kEmptyListWords)),
                           instance, nullptr);
  if (words_ == nullptr) return false;
  SendMessageW(words_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  fit();
  return true;
}

void EmptyListNote::set_text(const std::wstring& text) {
  if (area_ == nullptr || text == text_) return;
  text_ = text;
  SetWindowTextW(words_, text_.c_str());
  top_ = 0;
  lay_out();
  ShowWindow(area_, text_.empty() ? SW_HIDE : SW_SHOWNA);
}

void EmptyListNote::set_font(HFONT font, int margin) {
  font_ = font;
  margin_ = margin;
  if (words_ != nullptr) SendMessageW(words_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  fit();
}

void EmptyListNote::fit() {
  if (area_ == nullptr) return;
  RECT list{};
  GetClientRect(GetParent(area_), &list);
  MoveWindow(area_, 0, 0, list.right, list.bottom, TRUE);
  lay_out();
}

// The words wrapped to the area's width; a scroll bar, and the words narrower for it, only when they are
// taller than the list.
void EmptyListNote::lay_out() {
  RECT area{};
  GetWindowRect(area_, &area);
  const int page = area.bottom - area.top;
  content_ = words_height(area.right - area.left - 2 * margin_) + 2 * margin_;
  set_range(page);
  RECT client{};
  GetClientRect(area_, &client);
  if (client.right != area.right - area.left) {  // the scroll bar came: the words are narrower
    content_ = words_height(client.right - 2 * margin_) + 2 * margin_;
    set_range(page);
  }
  top_ = std::clamp(top_, 0, std::max(0, content_ - page));
  MoveWindow(words_, margin_, margin_ - top_, std::max(0, static_cast<int>(client.right) - 2 * margin_),
             content_ - 2 * margin_, TRUE);
  SetScrollPos(area_, SB_VERT, top_, TRUE);
}

// Windows shows the scroll bar while the range exceeds the page, and hides it otherwise.
void EmptyListNote::set_range(int page) {
  SCROLLINFO range{};
  range.cbSize = sizeof range;
  range.fMask = SIF_RANGE | SIF_PAGE;
  range.nMax = std::max(0, content_ - 1);
  range.nPage = static_cast<UINT>(std::max(0, page));
  SetScrollInfo(area_, SB_VERT, &range, TRUE);
}

int EmptyListNote::words_height(int width) const {
  if (text_.empty() || width <= 0) return 0;
  HDC dc = GetDC(words_);
  if (dc == nullptr) return 0;
  HGDIOBJ previous = SelectObject(dc, font_);
  RECT wrapped{0, 0, width, 0};
  DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &wrapped, kWordsFormat | DT_CALCRECT);
  SelectObject(dc, previous);
  ReleaseDC(words_, dc);
  return wrapped.bottom;
}

int EmptyListNote::line_height() const {
  HDC dc = GetDC(words_);
  if (dc == nullptr) return margin_;
  HGDIOBJ previous = SelectObject(dc, font_);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(words_, dc);
  return std::max(1, static_cast<int>(metrics.tmHeight));
}

int EmptyListNote::page_height() const {
  RECT client{};
  GetClientRect(area_, &client);
  return client.bottom;
}

bool EmptyListNote::key(WPARAM key) {
  if (!showing()) return false;
  switch (key) {
    case VK_UP:
      on_scroll(SB_LINEUP);
      return true;
    case VK_DOWN:
      on_scroll(SB_LINEDOWN);
      return true;
    case VK_PRIOR:
      on_scroll(SB_PAGEUP);
      return true;
    case VK_NEXT:
      on_scroll(SB_PAGEDOWN);
      return true;
    case VK_HOME:
      on_scroll(SB_TOP);
      return true;
    case VK_END:
      on_scroll(SB_BOTTOM);
      return true;
    default:
      return false;
  }
}

// As far as the system's wheel setting says: so many lines a notch, or a page.
bool EmptyListNote::wheel(WPARAM wparam) {
  if (!showing()) return false;
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  const int notch = lines == WHEEL_PAGESCROLL ? page_height() : static_cast<int>(lines) * line_height();
  scroll_to(top_ - MulDiv(GET_WHEEL_DELTA_WPARAM(wparam), notch, WHEEL_DELTA));
  return true;
}

void EmptyListNote::on_scroll(WORD request) {
  const int line = line_height();
  const int page = std::max(line, page_height() - line);  // a line of the last page stays in sight
  switch (request) {
    case SB_LINEUP:
      scroll_to(top_ - line);
      break;
    case SB_LINEDOWN:
      scroll_to(top_ + line);
      break;
    case SB_PAGEUP:
      scroll_to(top_ - page);
      break;
    case SB_PAGEDOWN:
      scroll_to(top_ + page);
      break;
    case SB_TOP:
      scroll_to(0);
      break;
    case SB_BOTTOM:
      scroll_to(content_);
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO track{};
      track.cbSize = sizeof track;
      track.fMask = SIF_TRACKPOS;
      if (GetScrollInfo(area_, SB_VERT, &track)) scroll_to(track.nTrackPos);
      break;
    }
    default:
      break;
  }
}

void EmptyListNote::scroll_to(int top) {
  top = std::clamp(top, 0, std::max(0, content_ - page_height()));
  if (top == top_) return;
  top_ = top;
  SetScrollPos(area_, SB_VERT, top_, TRUE);
  SetWindowPos(words_, nullptr, margin_, margin_ - top_, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK EmptyListNote::area_proc(HWND area, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<EmptyListNote*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(area, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<EmptyListNote*>(GetWindowLongPtrW(area, GWLP_USERDATA));
  if (self == nullptr || self->area_ != area) return DefWindowProcW(area, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT EmptyListNote::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCHITTEST: {
      const LRESULT hit = DefWindowProcW(area_, message, wparam, lparam);
      return hit == HTCLIENT ? HTTRANSPARENT : hit;  // the scroll bar takes the mouse, the rest is the list's
    }
    case WM_VSCROLL:
      on_scroll(LOWORD(wparam));
      return 0;
    case WM_MOUSEWHEEL:
      wheel(wparam);
      return 0;
    case WM_CTLCOLORSTATIC:
      return list_colours(reinterpret_cast<HDC>(wparam));
    default:
      return DefWindowProcW(area_, message, wparam, lparam);
  }
}

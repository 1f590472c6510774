#include "empty_list_note.h"

#include "main_window_ids.h"
#include "window_words.h"

bool EmptyListNote::create(HWND list_box, HINSTANCE instance, HFONT font) {
  // SS_NOPREFIX: an interface or program name with "&" shows as it is. Without SS_NOTIFY the note lets
  // the mouse through to the list (HTTRANSPARENT): its context menu works on the note as on the list.
  note_ =
      CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, list_box,
                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ids::kEmptyListNote)), instance, nullptr);
  if (note_ == nullptr) return false;
  SendMessageW(note_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  fit();
  return true;
}

void EmptyListNote::set_text(const std::wstring& text) {
  if (note_ == nullptr || text == text_) return;
  text_ = text;
  SetWindowTextW(note_, text_.c_str());
  ShowWindow(note_, text_.empty() ? SW_HIDE : SW_SHOWNA);
}

void EmptyListNote::fit() {
  if (note_ == nullptr) return;
  RECT client{};
  GetClientRect(GetParent(note_), &client);
  // Inside the list by the window's margin, as the lines would be.
  constexpr int kInset = layout::kMargin;
  const int width = client.right > 2 * kInset ? client.right - 2 * kInset : 0;
  const int height = client.bottom > 2 * kInset ? client.bottom - 2 * kInset : 0;
  MoveWindow(note_, kInset, kInset, width, height, TRUE);
}

LRESULT EmptyListNote::colours(HDC dc) {
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

// Why the list is empty (the status line's problems in full), over the list box's whole client area while
// there is something to say: the list's own painting of an empty list (Wine's draws a focus outline at its
// first item's place) stays under it. A child of the list box, not an item: the list's count stays 0, and
// Copy, Save and the find never see it. The words are a word-wrapping STATIC (screen readers read it as the
// text it is), as tall as its wrapped text, in an area of the list's colours that scrolls it when it is
// taller than the list: in a small window, or with many problems, every line can still be read, by the area's
// scroll bar, the wheel, or the list's arrow, page, Home and End keys.
//
// GUI thread only, like the list it lies on.
#pragma once

#include <windows.h>

#include <string>

class EmptyListNote {
 public:
  EmptyListNote() = default;
  EmptyListNote(const EmptyListNote&) = delete;
  EmptyListNote& operator=(const EmptyListNote&) = delete;

  // Made hidden on `list_box`, which must have WS_CLIPCHILDREN so that its own painting leaves the note
  // alone; `margin` around the words. False when Windows refuses (the last error says why).
  bool create(HWND list_box, HINSTANCE instance, HFONT font, int margin);
  // The list box is going: forget the note, which goes with it.
  void detach() { area_ = words_ = nullptr; }
  HWND handle() const { return area_; }
  bool showing() const { return area_ != nullptr && IsWindowVisible(area_) != FALSE; }

  // Empty hides the note; new words show from their first line.
  void set_text(const std::wstring& text);
  // The window moved to a screen of another scale: its words measured again in `font`.
  void set_font(HFONT font, int margin);
  // Covers the list box's client area again, after the list moved or changed size.
  void fit();

  // From the list box while the note shows; true when it scrolled the note (the list has nothing to move).
  bool key(WPARAM key);       // WM_KEYDOWN: arrows, Page Up and Down, Home, End
  bool wheel(WPARAM wparam);  // WM_MOUSEWHEEL

 private:
  static LRESULT CALLBACK area_proc(HWND area, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void lay_out();
  void set_range(int page);
  int words_height(int width) const;
  int line_height() const;
  int page_height() const;
  void on_scroll(WORD request);
  void scroll_to(int top);

  HWND area_ = nullptr;   // over the list's client area, with the scroll bar
  HWND words_ = nullptr;  // the STATIC, inside the area's margin
  HFONT font_ = nullptr;
  int margin_ = 0;
  int content_ = 0;  // the wrapped words' height and the margin above and below them
  int top_ = 0;      // how far the note is scrolled down, in pixels
  std::wstring text_;
};

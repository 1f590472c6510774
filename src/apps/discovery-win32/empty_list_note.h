// Why the list is empty (the status line's problems in full): a word-wrapping STATIC child of the list
// box over its client area, shown only while there is something to say. A child, not an item: the list's
// count stays 0, and Copy, Save and the find never see it; screen readers read it as the text it is.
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
  // alone. False when Windows refuses (the last error says why).
  bool create(HWND list_box, HINSTANCE instance, HFONT font);
  // The list box is going: forget the note, which goes with it.
  void detach() { note_ = nullptr; }
  HWND handle() const { return note_; }

  // Empty hides the note.
  void set_text(const std::wstring& text);
  // Covers the list box's client area again, after the list moved or changed size.
  void fit();

  // The answer to the list box's WM_CTLCOLORSTATIC for the note: the list's own colours.
  static LRESULT colours(HDC dc);

 private:
  HWND note_ = nullptr;
  std::wstring text_;
};

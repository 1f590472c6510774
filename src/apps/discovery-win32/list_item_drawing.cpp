/*
 * Draws owner-drawn list items: the background, then a warning triangle when the item data's low
 * byte is set, then the line up to its first tab. After the line comes, in grey, via, the text
 * after the tab and the watch tags. mark_width and line_at give the same square width and line
 * text to callers that measure or read lines.
 */
#include "list_item_drawing.h"

#include <algorithm>

#include "mark_words.h"
#include "utf16.h"

namespace {

// A warning triangle, centred in `area`.
void draw_mark(HDC dc, const RECT& area) {
  // The triangle's side is the area's shorter side less 4, but at least 4: a 20 by 20 area gives
  // 16, placed at left + 2.
  const int size =
      std::max(4, static_cast<int>(std::min(area.right - area.left, area.bottom - area.top)) - 4);
  const int left = static_cast<int>(area.left + area.right - size) / 2;
  const int top = static_cast<int>(area.top + area.bottom - size) / 2;
  const POINT corners[] = {{left + size / 2, top}, {left + size, top + size}, {left, top + size}};
  HBRUSH fill = CreateSolidBrush(RGB(0xE0, 0x90, 0x00));
  HPEN edge = CreatePen(PS_SOLID, 1, RGB(0x80, 0x50, 0x00));
  HGDIOBJ old_brush = SelectObject(dc, fill);
  HGDIOBJ old_pen = SelectObject(dc, edge);
  Polygon(dc, corners, 3);
  // The old pen and brush go back before the new ones are deleted, so the DC never holds a deleted
  // object.
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(edge);
  DeleteObject(fill);
}

// A bracketed tag appears only when one of these bits is set; missing alone greys the line without
// adding a tag.
constexpr std::uint8_t kWatchMarks = row_mark::gone | row_mark::fresh | row_mark::changed;

// What follows the line, in grey: the far host ("via gw"), the inventory's words (the item's text after
// its tab) and the watch's tags, "[gone]". Drawn apart from the line, as the Qt window does.
void draw_after(HDC dc, const std::wstring& line, const std::wstring& via, const std::wstring& words,
                const RECT& text_area, std::uint8_t marks, bool selected) {
  RECT measured = text_area;
  // DT_CALCRECT only measures: measured.right becomes the end of the drawn line, and the tags
  // start two spaces beyond it.
  DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &measured,
            DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
  SIZE space{};
  GetTextExtentPoint32W(dc, L"  ", 2, &space);
  std::wstring tags = via;
  if (!words.empty()) tags += (tags.empty() ? L"" : L"  ") + words;
  if ((marks & kWatchMarks) != 0)
    tags += (tags.empty() ? L"" : L"  ") + (L"[" + to_utf16(watch_tags(marks)) + L"]");
  if (tags.empty()) return;
  RECT tag_area{measured.right + space.cx, text_area.top, text_area.right, text_area.bottom};
  // A line that fills the row leaves no room, so the tags are dropped rather than drawn over it.
  if (tag_area.left >= tag_area.right) return;
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_GRAYTEXT));
  DrawTextW(dc, tags.c_str(), static_cast<int>(tags.size()), &tag_area,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

}  // namespace

int mark_width(HWND list_box) {
  // The item height, so the mark is square.
  return static_cast<int>(SendMessageW(list_box, LB_GETITEMHEIGHT, 0, 0));
}

std::wstring line_at(HWND list_box, int index) {
  const LRESULT length = SendMessageW(list_box, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == LB_ERR) return {};
  // One more for the zero that LB_GETTEXT writes; an LB_ERR from either message gives an empty
  // string.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got =
      SendMessageW(list_box, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got == LB_ERR ? 0 : static_cast<std::size_t>(got));
  return text;
}

void draw_list_item(const DRAWITEMSTRUCT& item, const std::wstring& via) {
  if (item.itemID == static_cast<UINT>(-1)) return;  // an empty list with the focus: nothing to draw
  HDC dc = item.hDC;
  RECT area = item.rcItem;
  if ((item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0) {
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &area, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // The item data's low byte holds the problem bits and its second byte holds the watch marks.
    const auto data = static_cast<std::size_t>(item.itemData);
    const int mark = area.bottom - area.top;
    if ((data & 0xFF) != 0) draw_mark(dc, {area.left, area.top, area.left + mark, area.bottom});
    std::wstring text = line_at(item.hwndItem, static_cast<int>(item.itemID));
    std::wstring words;  // a plan's, after the tab
    // Only the first tab splits: everything after it, further tabs included, is drawn as the
    // words.
    if (const std::size_t tab = text.find(L'\t'); tab != std::wstring::npos) {
      words = text.substr(tab + 1);
      text.resize(tab);
    }
    const auto marks = static_cast<std::uint8_t>((data >> 8) & 0xFF);
    const bool gone = (marks & (row_mark::gone | row_mark::missing)) != 0;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : gone ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    // The text starts 2 pixels past the mark square, which is kept free on every line.
    RECT text_area{area.left + mark + 2, area.top, area.right, area.bottom};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &text_area,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    draw_after(dc, text, via, words, text_area, marks, selected);
  }
  // A focus change alone toggles the dotted frame (it is drawn by XOR); a repainted item gets it afresh.
  if ((item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) == 0) {
    if ((item.itemAction & ODA_FOCUS) != 0) DrawFocusRect(dc, &area);
  } else if ((item.itemState & ODS_FOCUS) != 0) {
    DrawFocusRect(dc, &area);
  }
}

#include "win32_list.h"

#include <algorithm>
#include <unordered_set>

#include "line_measure.h"
#include "list_item_drawing.h"
#include "utf16.h"
#include "vantrel/device_export.h"
#include "vantrel/device_problems.h"
#include "vantrel/diagnostics.h"
#include "vantrel/shown_form.h"

void Win32List::attach(HWND list_box) {
  list_box_ = list_box;
  row_widths_.clear();
  widest_line_ = 0;
}

void Win32List::clear() {
  if (list_box_ == nullptr) return;
  row_widths_.clear();
  missing_widths_.clear();
  SendMessageW(list_box_, LB_RESETCONTENT, 0, 0);
  set_extent(0);
}

void Win32List::add_rows(std::size_t first, std::size_t count) {
  if (list_box_ == nullptr) return;
  std::vector<std::size_t> rows;
  rows.reserve(count);
  for (std::size_t row = first; row < first + count; ++row) {
    if (model_.shows(row)) rows.push_back(row);
  }
  if (!rows.empty()) insert_rows(rows, Placement::in_place);
}

void Win32List::reflag(const std::vector<std::size_t>& rows) {
  if (list_box_ == nullptr) return;
  const std::unordered_set<std::size_t> flagged(rows.begin(), rows.end());
  const int count = item_count();
  for (int index = 0; index < count; ++index) {
    const std::size_t row = row_at(index);
    if (!flagged.contains(row)) continue;
    SendMessageW(list_box_, LB_SETITEMDATA, static_cast<WPARAM>(index), item_data(row));
    RECT area{};
    if (SendMessageW(list_box_, LB_GETITEMRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&area)) != LB_ERR)
      InvalidateRect(list_box_, &area, TRUE);
  }
}

void Win32List::refill() {
  if (list_box_ == nullptr) return;
  refill(model_.shown_rows());
}

void Win32List::refill(const std::vector<std::size_t>& rows) {
  // The extent stays until the refill knows the new widest line: no scroll bar that goes and comes back.
  redraw_off();
  SendMessageW(list_box_, LB_RESETCONTENT, 0, 0);
  std::size_t bytes = 0;
  for (const std::size_t row : rows) {
    const std::size_t length = WindowModel::is_missing_row(row) ? 64 : model_.list()[row].line().size();
    bytes += (length + 1) * sizeof(wchar_t);
  }
  SendMessageW(list_box_, LB_INITSTORAGE, static_cast<WPARAM>(rows.size()), static_cast<LPARAM>(bytes));
  insert_rows(rows, Placement::refill);  // turns redrawing back on
}

void Win32List::narrow(const Narrowing& narrowing) {
  if (list_box_ == nullptr) return;
  // The items are the rows the find showed before, in their order: the model says which, without asking
  // the list box for every item's row. The rows kept come in that order too.
  const std::vector<std::size_t>& shown = narrowing.shown;
  const std::vector<std::size_t>& kept = narrowing.kept;
  const auto count = static_cast<std::size_t>(item_count());
  if (shown.size() != count || kept.size() > count) {  // not what was shown: show it afresh
    refill(kept);
    return;
  }
  const std::size_t gone = count - kept.size();
  if (gone == 0) return;
  // Deleting an item costs a message to the owner: past half of them a refill costs less.
  if (gone * 2 > count) {
    refill(kept);
    return;
  }
  std::vector<int> deleted;
  deleted.reserve(gone);
  for (std::size_t index = 0, next = 0; index < count; ++index) {
    if (next < kept.size() && kept[next] == shown[index]) {
      ++next;
    } else {
      deleted.push_back(static_cast<int>(index));
    }
  }
  redraw_off();
  for (auto index = deleted.rbegin(); index != deleted.rend(); ++index)
    SendMessageW(list_box_, LB_DELETESTRING, static_cast<WPARAM>(*index), 0);
  redraw_on(widest_line_);
  RedrawWindow(list_box_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
}

void Win32List::show_missing(const std::vector<std::size_t>& rows) {
  if (list_box_ == nullptr) return;
  const std::unordered_set<std::size_t> changed(rows.begin(), rows.end());
  redraw_off();
  for (int index = item_count() - 1; index >= 0; --index) {
    if (changed.contains(row_at(index)))
      SendMessageW(list_box_, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  }
  std::vector<std::size_t> shown;
  for (const std::size_t row : rows) {
    if (model_.shows(row)) shown.push_back(row);
  }
  insert_rows(shown, Placement::in_place);  // turns redrawing back on
}

void Win32List::forget_widths() {
  row_widths_.clear();
  missing_widths_.clear();
}

void Win32List::measure_again() {
  if (list_box_ == nullptr) return;
  forget_widths();
  LineMeasure measure(list_box_, row_widths_, model_.list().size());
  LineMeasure missing(list_box_, missing_widths_, model_.missing_rows());
  int widest = 0;
  const int count = item_count();
  for (int index = 0; index < count; ++index) {
    const std::size_t row = row_at(index);
    const std::wstring text = line_at(list_box_, index);
    const bool planned = WindowModel::is_missing_row(row);
    widest = std::max(
        widest, planned ? missing.width(row - WindowModel::kMissingRow, text) : measure.width(row, text));
  }
  set_extent(widest);
}

bool Win32List::any_selected() const {
  return list_box_ != nullptr && SendMessageW(list_box_, LB_GETSELCOUNT, 0, 0) > 0;
}

std::vector<std::size_t> Win32List::shown_rows() const {
  std::vector<std::size_t> rows;
  const int count = item_count();
  rows.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int index = 0; index < count; ++index) rows.push_back(row_at(index));
  return rows;
}

std::vector<std::wstring> Win32List::selected_lines() const {
  const LRESULT count = SendMessageW(list_box_, LB_GETSELCOUNT, 0, 0);
  if (count == LB_ERR || count <= 0) return {};
  std::vector<int> indexes(static_cast<std::size_t>(count));
  const LRESULT got = SendMessageW(list_box_, LB_GETSELITEMS, static_cast<WPARAM>(count),
                                   reinterpret_cast<LPARAM>(indexes.data()));
  indexes.resize(got == LB_ERR ? 0 : static_cast<std::size_t>(got));
  std::sort(indexes.begin(), indexes.end());  // list order, whatever order the control reports them in
  std::vector<std::wstring> lines;
  lines.reserve(indexes.size());
  for (const int index : indexes) lines.push_back(line_at(list_box_, index));
  return lines;
}

std::vector<std::wstring> Win32List::all_lines() const {
  const int count = item_count();
  std::vector<std::wstring> lines;
  for (int index = 0; index < count; ++index) lines.push_back(line_at(list_box_, index));
  return lines;
}

std::wstring Win32List::problem_tip(int index) const {
  if (index < 0 || index >= item_count()) return {};
  const std::size_t row = row_at(index);
  const DeviceTable& table = model_.list();
  if (WindowModel::is_missing_row(row)) return to_utf16(model_.mark_words(row));
  if (row >= table.size()) return {};
  std::string tip = model_.arrival_words(row);
  if (const std::string marks = model_.mark_words(row); !marks.empty())
    tip += (tip.empty() ? "" : "\n") + marks;
  if (table[row].problems() != 0)
    tip += (tip.empty() ? "" : "\n") + problem_words(table[row].problems(), interface_text(table[row]));
  return to_utf16(tip);
}

int Win32List::item_count() const {
  if (list_box_ == nullptr) return 0;
  return static_cast<int>(SendMessageW(list_box_, LB_GETCOUNT, 0, 0));
}

std::size_t Win32List::row_at(int index) const {
  const LRESULT data = SendMessageW(list_box_, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return static_cast<std::size_t>(data) >> 16;
}

std::wstring Win32List::via_words(int index) const {
  if (index < 0 || index >= item_count()) return {};
  return to_utf16(model_.via_words(row_at(index)));
}

LPARAM Win32List::item_data(std::size_t row) const {
  const std::uint8_t problems = WindowModel::is_missing_row(row) ? 0 : model_.list()[row].problems();
  return static_cast<LPARAM>((row << 16) | (std::size_t{model_.row_marks(row)} << 8) | problems);
}

// Where `row` goes among the items shown: after every item it does not go before.
int Win32List::place_of(std::size_t row) const {
  int low = 0;
  int high = item_count();
  // Rows come in arrival order, before the missing lines.
  if (model_.sort_key() == SortKey::arrival &&
      (model_.missing_rows() == 0 || WindowModel::is_missing_row(row)))
    return high;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (model_.goes_before(row, row_at(middle))) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

// Inserts `rows` (in the order given); one repaint for the batch.
void Win32List::insert_rows(const std::vector<std::size_t>& rows, Placement placement) {
  LineMeasure measure(list_box_, row_widths_, model_.list().size());
  LineMeasure missing(list_box_, missing_widths_, model_.missing_rows());
  int widest = placement == Placement::refill ? 0 : widest_line_;
  // One repaint per batch instead of one per line (the scroll bar is redrawn with every item otherwise).
  redraw_off();
  for (const std::size_t row : rows) {
    const std::wstring text = to_utf16(model_.row_text(row));
    const int at = placement == Placement::in_place ? place_of(row) : -1;
    const LRESULT index = SendMessageW(list_box_, LB_INSERTSTRING, static_cast<WPARAM>(at),
                                       reinterpret_cast<LPARAM>(text.c_str()));
    if (index == LB_ERR || index == LB_ERRSPACE) {
      diag::print(diag::Stream::err, "list control: a line could not be added (out of memory)\n");
      break;
    }
    SendMessageW(list_box_, LB_SETITEMDATA, static_cast<WPARAM>(index), item_data(row));
    const bool planned = WindowModel::is_missing_row(row);
    widest = std::max(
        widest, planned ? missing.width(row - WindowModel::kMissingRow, text) : measure.width(row, text));
  }
  redraw_on(widest);
  RedrawWindow(list_box_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
}

void Win32List::redraw_off() {
  SendMessageW(list_box_, WM_SETREDRAW, FALSE, 0);
}

// Turning redrawing on, and a new extent, make the list box set its scroll bars, which Wine draws there
// and then (5 to 10 ms a keystroke of the find). Hidden from drawing meanwhile (the default handler's
// WM_SETREDRAW only clears WS_VISIBLE), the bars are drawn with the list's next paint, which every caller
// asks for.
void Win32List::redraw_on(int widest) {
  DefWindowProcW(list_box_, WM_SETREDRAW, FALSE, 0);
  set_extent(widest);
  SendMessageW(list_box_, WM_SETREDRAW, TRUE, 0);
  DefWindowProcW(list_box_, WM_SETREDRAW, TRUE, 0);
}

void Win32List::set_extent(int widest) {
  if (widest == widest_line_) return;
  widest_line_ = widest;
  SendMessageW(list_box_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest), 0);
}

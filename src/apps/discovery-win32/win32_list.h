// The window's list of device lines (an owner-drawn LISTBOX): a view of the model's table, the rows the
// model's find lets through in its sort's order, and with an inventory open its missing lines. Every line
// stays in the list box as a string, as the model's row_text (shown_form, and a plan's words after a tab),
// so that LB_GETTEXT gives screen readers, Copy (and the test driver) each line exactly as shown.
// Each item's data is (row << 16) | (its marks << 8) | its problem bits; a missing line's row is the
// model's (WindowModel::kMissingRow on).
//
// GUI thread only, like the model it views.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "window_model.h"

class Win32List {
 public:
  explicit Win32List(const WindowModel& model) : model_(model) {}
  Win32List(const Win32List&) = delete;
  Win32List& operator=(const Win32List&) = delete;

  // The LISTBOX the window made; null once it is destroyed, after which the changes below do nothing.
  void attach(HWND list_box);
  HWND handle() const { return list_box_; }

  // What the model's changes ask of the list.
  void clear();
  void add_rows(std::size_t first, std::size_t count);  // those the find lets through, each at its place
  void reflag(const std::vector<std::size_t>& rows);
  void refill();  // the find or the sort changed: everything the model shows, afresh
  // The find narrowed: the lines it no longer shows go, the rest stay (a refill when most go).
  void narrow(const Narrowing& narrowing);
  // These missing lines (model rows) came or went: each shown or taken away as the model says.
  void show_missing(const std::vector<std::size_t>& rows);
  // The lines' texts changed (an inventory was opened or closed): measured again when next shown.
  void forget_widths();
  // The list's font changed: every line shown measured again now, for the horizontal extent.
  void measure_again();

  bool any_shown() const { return item_count() > 0; }
  bool any_selected() const;
  // The table rows shown, in list order.
  std::vector<std::size_t> shown_rows() const;
  // The selected lines, or all of them, in list order, exactly as shown.
  std::vector<std::wstring> selected_lines() const;
  std::vector<std::wstring> all_lines() const;
  // What the item at `index` is marked and flagged for, for the tooltip; empty when nothing.
  std::wstring problem_tip(int index) const;
  // "via gw" for a far device's item, drawn after its line; empty otherwise.
  std::wstring via_words(int index) const;

 private:
  enum class Placement {
    in_place,  // among the items shown, each at its place in the view's order
    refill,    // after a clear, in the order given: the widest line is that of these rows alone
  };

  int item_count() const;
  std::size_t row_at(int index) const;
  LPARAM item_data(std::size_t row) const;
  int place_of(std::size_t row) const;
  void insert_rows(const std::vector<std::size_t>& rows, Placement placement);
  void set_extent(int widest);
  void redraw_off();
  void redraw_on(int widest);
  void refill(const std::vector<std::size_t>& rows);  // these rows, in this order

  const WindowModel& model_;
  HWND list_box_ = nullptr;
  // Each table row's width in the list, in pixels, measured when it was first shown (0: not yet).
  // Emptied with the table. The same for each missing line, by plan index.
  std::vector<int> row_widths_;
  std::vector<int> missing_widths_;
  // The widest line shown since the last clear, in pixels. A LISTBOX has no idea of its lines' widths;
  // without an extent it offers no horizontal scrolling.
  int widest_line_ = 0;
};

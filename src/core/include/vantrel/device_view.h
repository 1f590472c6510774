// What a view shows of a DeviceTable: the rows whose text holds a find's text, in a sort's order. With a
// plan open over the table, rows from kMissingRow on are its planned devices that have no row ("missing"),
// found and sorted with the devices by the same filter and sort key. Reads the table; the table keeps
// arrival order whatever a view shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/device_table.h"
#include "vantrel/plan.h"

enum class SortKey { arrival, address, model, serial_number };

// Rows numbered from this on are missing devices, row - kMissingRow their plan index: they follow every
// table row, however many come.
inline constexpr std::size_t kMissingRow = std::size_t{1} << 32;

// Whether `line` holds `needle`, ignoring the case of ASCII letters (bytes beyond ASCII must match
// exactly). An empty needle matches every line.
bool line_matches(std::string_view line, std::string_view needle);

// What a plan held against the table adds to a view: the words after each device row (inventory_words),
// and which planned devices have no row. Its owner keeps them as rows come and go.
class PlanOverlay {
 public:
  virtual ~PlanOverlay() = default;
  virtual const Plan& plan() const = 0;
  virtual const std::string& words(std::size_t row) const = 0;
  virtual bool missing(std::size_t index) const = 0;
};

// Where a row goes under a sort key: compared group, number, text (ignoring ASCII case, byte by byte),
// then row, so that ties keep arrival order and missing rows follow the devices in plan order.
struct SortPlace {
  int group = 0;             // Model: devices, then missing rows by label
  std::uint64_t number = 0;  // Address: a missing row planned at any address after every address
  std::string_view text;     // Model, Serial number: the device's text or the planned device's
  std::size_t row = 0;
};
bool operator<(const SortPlace& a, const SortPlace& b);

class DeviceView {
 public:
  // Both must outlive the view; `plan` null: no plan open, and no missing rows.
  explicit DeviceView(const DeviceTable& table, const PlanOverlay* plan = nullptr)
      : table_(table), plan_(plan) {}

  // A row as shown, copied and found: its shown_form line; with a plan, that line, a tab and the plan's
  // words, or a missing line.
  std::string text(std::size_t row) const;
  // Whether row `row` is in the view with `needle` (empty: every row): a device row whose text holds it
  // (a far device's "via HOST" counts as its text), a missing row whose device is still missing and whose
  // line holds it.
  bool shows(std::size_t row, std::string_view needle) const;
  // A missing row goes by its serial number (Serial number), its planned address (Address; one planned
  // at any address after every address), its label after every device (Model), after every device in
  // plan order (Arrival).
  SortPlace place(std::size_t row, SortKey key) const;
  bool goes_before(std::size_t a, std::size_t b, SortKey key) const { return place(a, key) < place(b, key); }
  // The rows shown with `needle`, in `key` order: table rows, then missing rows in plan order, sorted.
  std::vector<std::size_t> rows(std::string_view needle, SortKey key) const;

 private:
  bool device_shows(std::size_t row, std::string_view needle) const;
  bool missing_shows(std::size_t index, std::string_view needle) const;

  const DeviceTable& table_;
  const PlanOverlay* plan_;
};

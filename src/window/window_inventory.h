// The plan the window holds its list against ("Open inventory…"): what the plan says of each table row,
// which planned devices the list has no row for (missing), and how many rows answer outside the plan or
// away from their planned address. The plan lives as long as the window keeps it open; nothing is stored.
//
// GUI thread only, owned by the window model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vantrel/device_table.h"
#include "vantrel/device_view.h"
#include "vantrel/inventory.h"
#include "vantrel/plan.h"
#include "window_status.h"

// The view's plan overlay (device_view.h): the list's find and sort take its words and missing rows.
class WindowInventory final : public PlanOverlay {
 public:
  // Holds `plan` against the rows `table` lists now.
  WindowInventory(Plan plan, const DeviceTable& table);

  const Plan& plan() const override { return plan_; }
  // What the plan says of table row `row`, and its words (inventory_words): kept per row, so that a find
  // over 10,000 lines neither looks serial numbers up nor builds words again.
  const Verdict& verdict(std::size_t row) const { return verdicts_[row]; }
  const std::string& words(std::size_t row) const override;

  // The table's next row came. The plan index whose device stopped being missing, if any.
  std::optional<std::size_t> listed(const DeviceRecord& record);
  // The table was emptied (Refresh) or kept only some rows (a full watched list): counted again.
  void recount(const DeviceTable& table);

  // Whether planned device `index` has no row.
  bool missing(std::size_t index) const override { return rows_[index] == 0; }
  InventoryCounts counts() const;

 private:
  Plan plan_;
  std::vector<std::string> expected_words_;  // by plan index: its words when answering where planned
  std::vector<std::string> moved_words_;     // and elsewhere
  std::string unexpected_words_;
  std::vector<Verdict> verdicts_;  // by table row
  // By plan index: the rows listing that serial number (a device whose boot state flipped, or that
  // answered from two addresses, has two).
  std::vector<std::uint32_t> rows_;
  std::size_t missing_ = 0;
  std::size_t unexpected_ = 0;  // rows outside the plan
  std::size_t moved_ = 0;       // rows of planned devices away from their planned address
};

// The plan the window holds its list against ("Open inventory…"): which planned devices the list has
// no row for (missing), and how many rows answer outside the plan or away from their planned address. The
// plan lives as long as the window keeps it open; nothing is stored.
//
// GUI thread only, owned by the window model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "vantrel/device_table.h"
#include "vantrel/inventory.h"
#include "vantrel/plan.h"
#include "window_status.h"

class WindowInventory {
 public:
  // Holds `plan` against the rows `table` lists now.
  WindowInventory(Plan plan, const DeviceTable& table);

  const Plan& plan() const { return plan_; }
  Verdict verdict(const DeviceRecord& record) const {
    return judge(plan_, record.serial_number(), record.address());
  }

  // A row came. The plan index whose device stopped being missing, if any.
  std::optional<std::size_t> listed(const DeviceRecord& record);
  // The table was emptied (Refresh) or kept only some rows (a full watched list): counted again.
  void recount(const DeviceTable& table);

  // Whether planned device `index` has no row.
  bool missing(std::size_t index) const { return rows_[index] == 0; }
  InventoryCounts counts() const;

 private:
  void count(const DeviceRecord& record);

  Plan plan_;
  // By plan index: the rows listing that serial number (a device whose boot state flipped, or that
  // answered from two addresses, has two).
  std::vector<std::uint32_t> rows_;
  std::size_t missing_ = 0;
  std::size_t unexpected_ = 0;  // rows outside the plan
  std::size_t moved_ = 0;       // rows of planned devices away from their planned address
};

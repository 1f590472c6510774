#include "window_inventory.h"

#include <utility>

WindowInventory::WindowInventory(Plan plan, const DeviceTable& table) : plan_(std::move(plan)) {
  recount(table);
}

void WindowInventory::count(const DeviceRecord& record) {
  const Verdict verdict = this->verdict(record);
  if (!verdict.planned) {
    ++unexpected_;
    return;
  }
  if (verdict.state == InventoryState::moved) ++moved_;
  std::uint32_t& rows = rows_[*verdict.planned];
  if (rows == 0) --missing_;
  ++rows;
}

std::optional<std::size_t> WindowInventory::listed(const DeviceRecord& record) {
  const std::size_t missing_before = missing_;
  count(record);
  if (missing_ == missing_before) return std::nullopt;
  return plan_.find(record.serial_number());
}

void WindowInventory::recount(const DeviceTable& table) {
  rows_.assign(plan_.size(), 0);
  missing_ = plan_.size();
  unexpected_ = moved_ = 0;
  for (std::size_t row = 0; row < table.size(); ++row) count(table[row]);
}

InventoryCounts WindowInventory::counts() const {
  return {plan_.size(), plan_.size() - missing_, missing_, unexpected_, moved_};
}

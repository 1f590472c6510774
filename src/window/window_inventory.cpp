/*
 * Holds a plan against the window's table rows: each row gets a verdict from judge as it is
 * listed, and per-plan-index row counts drive the missing, unexpected and moved tallies. The words
 * for every possible verdict are built once in the constructor, so words() is only a lookup.
 * listed() must be called once for each new row, in table order, since verdicts_ is indexed by
 * table row; recount() rebuilds it all from the table.
 */
#include "window_inventory.h"

#include <utility>

#include "vantrel/inventory_text.h"

WindowInventory::WindowInventory(Plan plan, const DeviceTable& table)
    : plan_(std::move(plan)), unexpected_words_(inventory_words(plan_, {InventoryState::unexpected, {}})) {
  expected_words_.reserve(plan_.size());
  moved_words_.reserve(plan_.size());
  for (std::size_t index = 0; index < plan_.size(); ++index) {
    expected_words_.push_back(inventory_words(plan_, {InventoryState::expected, index}));
    moved_words_.push_back(inventory_words(plan_, {InventoryState::moved, index}));
  }
  recount(table);
}

const std::string& WindowInventory::words(std::size_t row) const {
  const Verdict& verdict = verdicts_[row];
  if (!verdict.planned) return unexpected_words_;
  return verdict.state == InventoryState::moved ? moved_words_[*verdict.planned]
                                                : expected_words_[*verdict.planned];
}

std::optional<std::size_t> WindowInventory::listed(const DeviceRecord& record) {
  const Verdict verdict = judge(plan_, record.serial_number(), record.address());
  verdicts_.push_back(verdict);
  if (!verdict.planned) {
    ++unexpected_;
    return std::nullopt;
  }
  if (verdict.state == InventoryState::moved) ++moved_;
  std::uint32_t& rows = rows_[*verdict.planned];
  // Only a device's first row takes it off the missing list: a second row, from another address,
  // raises its count to 2 and returns nothing.
  const bool was_missing = rows == 0;
  ++rows;
  if (!was_missing) return std::nullopt;
  --missing_;
  return verdict.planned;
}

void WindowInventory::recount(const DeviceTable& table) {
  verdicts_.clear();
  verdicts_.reserve(table.size());
  rows_.assign(plan_.size(), 0);
  missing_ = plan_.size();
  unexpected_ = moved_ = 0;
  for (std::size_t row = 0; row < table.size(); ++row) listed(table[row]);
}

InventoryCounts WindowInventory::counts() const {
  // Found is planned minus missing: 10 planned with 3 missing gives 7.
  return {plan_.size(), plan_.size() - missing_, missing_, unexpected_, moved_};
}

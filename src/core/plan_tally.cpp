/*
 * Tallies a device table against a plan. Each row gets a verdict from judge, which names a plan
 * index (or none) and a state. Per-entry counters record which entries were seen, and which were
 * seen as moved. Each entry's words are built once, so words() is a lookup by row. listed must be
 * called in row order, since verdicts_ is indexed by row.
 */
#include "vantrel/plan_tally.h"

#include "vantrel/inventory_text.h"

PlanTally::PlanTally(const Plan& plan, const DeviceTable& table)
    : plan_(&plan), unexpected_words_(inventory_words(plan, {InventoryState::unexpected, {}})) {
  expected_words_.reserve(plan.size());
  moved_words_.reserve(plan.size());
  for (std::size_t index = 0; index < plan.size(); ++index) {
    expected_words_.push_back(inventory_words(plan, {InventoryState::expected, index}));
    moved_words_.push_back(inventory_words(plan, {InventoryState::moved, index}));
  }
  recount(table);
}

const std::string& PlanTally::words(std::size_t row) const {
  const Verdict& verdict = verdicts_[row];
  if (!verdict.planned) return unexpected_words_;
  return verdict.state == InventoryState::moved ? moved_words_[*verdict.planned]
                                                : expected_words_[*verdict.planned];
}

std::optional<std::size_t> PlanTally::listed(const DeviceRecord& record) {
  const Verdict verdict = judge(*plan_, record.serial_number(), record.address());
  verdicts_.push_back(verdict);
  if (!verdict.planned) {
    // Unexpected devices are counted once each, by normalized serial number.
    unexpected_.insert(normalized_serial(record.serial_number()));
    return std::nullopt;
  }
  // moved_ counts plan entries with at least one moved row, not moved rows. Likewise, only an
  // entry's first row lowers missing_ and returns its index; later rows give nullopt.
  if (verdict.state == InventoryState::moved && moved_rows_[*verdict.planned]++ == 0) ++moved_;
  if (rows_[*verdict.planned]++ > 0) return std::nullopt;
  --missing_;
  return verdict.planned;
}

void PlanTally::recount(const DeviceTable& table) {
  verdicts_.clear();
  verdicts_.reserve(table.size());
  rows_.assign(plan_->size(), 0);
  moved_rows_.assign(plan_->size(), 0);
  unexpected_.clear();
  missing_ = plan_->size();
  moved_ = 0;
  for (std::size_t row = 0; row < table.size(); ++row) listed(table[row]);
}

std::vector<std::size_t> PlanTally::missing_indices() const {
  std::vector<std::size_t> missing;
  for (std::size_t index = 0; index < rows_.size(); ++index) {
    if (rows_[index] == 0) missing.push_back(index);
  }
  return missing;
}

InventoryCounts PlanTally::counts() const {
  return {plan_->size(), plan_->size() - missing_, missing_, unexpected_.size(), moved_};
}

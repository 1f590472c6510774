// A plan held against the rows listed now: what the plan says of each row, which planned devices no row
// lists (missing), and how many devices answer outside the plan or away from their planned address. The
// windows' inventory and vantrel-discover --inventory count alike: the rows listed now, which for the
// command line is every device of the run (it has no Refresh) but gone ones the list let go for room.
//
// Owned by the Listing, on the thread that lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "vantrel/device_table.h"
#include "vantrel/device_view.h"
#include "vantrel/inventory.h"
#include "vantrel/plan.h"

// A plan's devices, as the status line and the end of a run count them.
struct InventoryCounts {
  std::size_t planned = 0;
  std::size_t answering = 0;   // planned devices with a row, at any address
  std::size_t missing = 0;     // planned devices without one
  std::size_t unexpected = 0;  // serial numbers outside the plan, each once however many lines it has
  std::size_t moved = 0;       // planned devices with a row away from their planned address
  bool operator==(const InventoryCounts&) const = default;
  // Every planned device answered where planned, none elsewhere, and nothing outside the plan.
  bool as_planned() const { return missing == 0 && moved == 0 && unexpected == 0; }
};

// The view's plan overlay (device_view.h): a list's find and sort take its words and missing rows.
class PlanTally final : public PlanOverlay {
 public:
  // Holds `plan` against the rows `table` lists now; `plan` must outlive the tally.
  PlanTally(const Plan& plan, const DeviceTable& table);

  const Plan& plan() const override { return *plan_; }
  // What the plan says of table row `row`, and its words (inventory_words): kept per row, so that a find
  // over 10,000 lines neither looks serial numbers up nor builds words again.
  const Verdict& verdict(std::size_t row) const { return verdicts_[row]; }
  const std::string& words(std::size_t row) const override;

  // The table's next row came. The plan index whose device stopped being missing, if any.
  std::optional<std::size_t> listed(const DeviceRecord& record);
  // The table was emptied (Refresh), kept only some rows (room made) or replaced a row's line: counted
  // again.
  void recount(const DeviceTable& table);

  // Whether planned device `index` has no row.
  bool missing(std::size_t index) const override { return rows_[index] == 0; }
  // The planned devices without a row, in plan order.
  std::vector<std::size_t> missing_indices() const;
  InventoryCounts counts() const;

 private:
  const Plan* plan_;
  std::vector<std::string> expected_words_;  // by plan index: its words when answering where planned
  std::vector<std::string> moved_words_;     // and elsewhere
  std::string unexpected_words_;
  std::vector<Verdict> verdicts_;  // by table row
  // By plan index: the rows listing that serial number (a device whose boot state flipped, or that
  // answered from two addresses, has two), and those of them away from the planned address.
  std::vector<std::uint32_t> rows_;
  std::vector<std::uint32_t> moved_rows_;
  // Serial numbers outside the plan, normalized: a device counts once, however many lines it has.
  std::unordered_set<std::string> unexpected_;
  std::size_t missing_ = 0;
  std::size_t moved_ = 0;  // plan indices with a moved row
};

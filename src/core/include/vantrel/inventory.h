// A plan held against the devices that answer: each answering device is expected, moved or unexpected,
// and each planned device that has not answered is missing. One hash lookup per answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "vantrel/plan.h"

enum class InventoryState { expected, moved, unexpected, missing };

// "expected", "moved", "unexpected", "missing": the word of the CSV column and the JSON member.
const char* inventory_word(InventoryState state);

// What the plan says of one answering device, or of one missing planned device.
struct Verdict {
  InventoryState state = InventoryState::unexpected;
  std::optional<std::size_t> planned;  // the plan's index; none for an unexpected device
};

// A device answering with `serial_number` from `address` (IPv4, host byte order): expected when planned
// at that address or at none, moved when planned at another, unexpected when not planned.
Verdict judge(const Plan& plan, std::string_view serial_number, std::uint32_t address);

// The plan's devices that answered so far, and the answers outside it. Owned by one thread, the one
// that takes the answers.
class InventoryTally {
 public:
  static constexpr std::size_t kUnexpectedKept = 65536;

  explicit InventoryTally(const Plan& plan);  // `plan` must outlive the tally

  // Judges an answer and counts it.
  Verdict answered(std::string_view serial_number, std::uint32_t address);

  std::size_t planned() const { return plan_->size(); }
  std::size_t answered_planned() const { return answered_planned_; }  // at any address
  std::size_t moved() const { return moved_; }  // planned devices that answered from another address
  // Serial numbers outside the plan, each counted once, up to kUnexpectedKept; then each answer of one not
  // kept counts as well.
  std::size_t unexpected() const { return unexpected_.size() + unexpected_beyond_; }
  // Every planned device answered: from where it was planned (or anywhere, if nowhere was planned) or
  // moved.
  bool all_answered() const { return answered_planned_ == plan_->size(); }
  // Every planned device answered where planned, none answered elsewhere and nothing outside the plan.
  bool as_planned() const { return all_answered() && moved_ == 0 && unexpected() == 0; }
  // The planned devices that have not answered, in plan order.
  std::vector<std::size_t> missing() const;

 private:
  enum Seen : std::uint8_t { kAnswered = 1, kMoved = 2 };

  const Plan* plan_;
  std::vector<std::uint8_t> seen_;  // by plan index: Seen bits
  std::size_t answered_planned_ = 0;
  std::size_t moved_ = 0;
  // Normalized serial numbers: a device outside the plan counts once, however often it answers. At most
  // kUnexpectedKept of them, so that a day-long watch beside a flood of new devices keeps a flat memory.
  std::unordered_set<std::string> unexpected_;
  std::size_t unexpected_beyond_ = 0;
};

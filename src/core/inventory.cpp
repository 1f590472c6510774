#include "vantrel/inventory.h"

const char* inventory_word(InventoryState state) {
  switch (state) {
    case InventoryState::expected:
      return "expected";
    case InventoryState::moved:
      return "moved";
    case InventoryState::unexpected:
      return "unexpected";
    case InventoryState::missing:
      return "missing";
  }
  return "unexpected";
}

Verdict judge(const Plan& plan, std::string_view serial_number, std::uint32_t address) {
  const std::optional<std::size_t> planned = plan.find(serial_number);
  if (!planned) return {InventoryState::unexpected, std::nullopt};
  const std::optional<std::uint32_t>& where = plan[*planned].address;
  return {!where || *where == address ? InventoryState::expected : InventoryState::moved, planned};
}

InventoryTally::InventoryTally(const Plan& plan) : plan_(&plan), seen_(plan.size(), 0) {}

Verdict InventoryTally::answered(std::string_view serial_number, std::uint32_t address) {
  const Verdict verdict = judge(*plan_, serial_number, address);
  if (!verdict.planned) {
    std::string key = normalized_serial(serial_number);
    if (unexpected_.size() < kUnexpectedKept) {
      unexpected_.insert(std::move(key));
    } else if (!unexpected_.contains(key)) {
      ++unexpected_beyond_;
    }
    return verdict;
  }
  std::uint8_t& seen = seen_[*verdict.planned];
  if (!(seen & kAnswered)) ++answered_planned_;
  if (verdict.state == InventoryState::moved && !(seen & kMoved)) ++moved_;
  seen |= kAnswered | (verdict.state == InventoryState::moved ? kMoved : 0);
  return verdict;
}

std::vector<std::size_t> InventoryTally::missing() const {
  std::vector<std::size_t> missing;
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    if (!seen_[i]) missing.push_back(i);
  }
  return missing;
}

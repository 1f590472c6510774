/*
 * Names the inventory states and judges a seen device against a plan. An unplanned serial number
 * is unexpected; a planned one is expected at any address or at its planned one, and moved
 * otherwise.
 */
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
  // Reached only for a value outside the four enumerators.
  return "unexpected";
}

Verdict judge(const Plan& plan, std::string_view serial_number, std::uint32_t address) {
  const std::optional<std::size_t> planned = plan.find(serial_number);
  if (!planned) return {InventoryState::unexpected, std::nullopt};
  const std::optional<std::uint32_t>& where = plan[*planned].address;
  return {!where || *where == address ? InventoryState::expected : InventoryState::moved, planned};
}

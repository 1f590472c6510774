// A plan held against the devices that answer: each answering device is expected, moved or unexpected,
// and each planned device that has not answered is missing. One hash lookup per answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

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

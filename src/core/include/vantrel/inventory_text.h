// The inventory's words in a device list shown or saved as text, and the way back from them, so that a
// .txt save with a plan, opened as a plan, gives the same plan.
//
// A missing device is one line, "missing: S-3 (Gate C), planned at 10.200.1.13", which cannot pass for a
// device line (those start with the host's numeric address). An answering device keeps its shown line
// byte for byte, then a tab (a shown line never holds one: shown_form escapes it), then the words:
//   "expected (Gate A)"                       planned where it answered, labelled "Gate A"
//   "expected, planned at any address"        planned without an address, no label
//   "moved (Gate B), planned at 10.200.1.14"  planned at another address
//   "unexpected"                              not in the plan
// Serial numbers and labels from the plan go through shown_form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vantrel/inventory.h"
#include "vantrel/plan.h"

// "missing: S-3 (Gate C), planned at 10.200.1.13"; without " (...)" for no label, without the address
// when none was planned. A " (" in the serial number is shown " \x28", so that the label's is the first.
std::string missing_line(const PlannedDevice& device);

// The words a plan adds to an answering device's line (see above).
std::string inventory_words(const Plan& plan, const Verdict& verdict);

// shown_form(line), a tab and inventory_words.
std::string marked_line(std::string_view line, const Plan& plan, const Verdict& verdict);

// What a line of a .txt save says of the plan it was made with.
struct SavedLine {
  bool planned = false;  // false for an unexpected device
  std::string serial_number;
  std::string label;
  std::optional<std::uint32_t> address;
};

// A device line (plain or marked) or a missing line, read back: none when the line is neither. A device
// line without words is planned at its own address, with no label.
std::optional<SavedLine> read_saved_line(std::string_view line);

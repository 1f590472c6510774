// The command line's error line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vantrel/receiver.h"

namespace discover {

// Prints "vantrel-discover: <line>" on standard error.
void report(const std::string& line);

// "replies lost: ... dropped by the system with the receive queue full": what the receive path could not
// list, `behind` counting those this program's own thread dropped, against a budget of `budget_bytes`.
std::string replies_lost_words(const ReceiveCounts& counts, std::uint64_t behind, std::size_t budget_bytes);

}  // namespace discover

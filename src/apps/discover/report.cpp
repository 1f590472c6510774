/*
 * Writes the program's prefixed error lines to standard error, and composes the sentence giving,
 * by cause, how many replies the receive path could not list.
 */
#include "report.h"

#include <cstdio>

#include "vantrel/memory_budget.h"
#include "vantrel/protocol.h"

namespace discover {

void report(const std::string& line) {
  std::fprintf(stderr, "vantrel-discover: %s\n", line.c_str());
}

std::string replies_lost_words(const ReceiveCounts& counts, std::uint64_t behind, std::size_t budget_bytes) {
  // `behind` is added to the over-budget count, so replies dropped by this program's own thread
  // show in the same figure.
  return "replies lost: " + std::to_string(counts.oversized) + " longer than " +
         std::to_string(protocol::kMaxReplySize) + " bytes, " + std::to_string(counts.over_budget + behind) +
         " with the memory budget of " + budget_words(budget_bytes) + " used up, " +
         std::to_string(counts.system_dropped) + " dropped by the system with the receive queue full";
}

}  // namespace discover

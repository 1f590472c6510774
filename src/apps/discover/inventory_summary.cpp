/*
 * Turns a plan tally into the lines a run prints on standard error at its end: one count line,
 * then, when asked, one missing_line per planned device the tally lists as missing, looked up in
 * the plan by index.
 */
#include "inventory_summary.h"

#include "vantrel/inventory_text.h"

namespace discover {

std::vector<std::string> inventory_summary(const PlanTally& tally, bool with_missing) {
  const InventoryCounts counted = tally.counts();
  std::string counts = std::to_string(counted.answering) + " of " + std::to_string(counted.planned) +
                       " planned devices answered";
  // Each further clause is added only when its count is above zero, so a run where every planned
  // device answered prints just the first clause.
  if (counted.missing > 0) counts += "; " + std::to_string(counted.missing) + " missing";
  if (counted.unexpected > 0) counts += "; " + std::to_string(counted.unexpected) + " unexpected";
  if (counted.moved > 0) counts += "; " + std::to_string(counted.moved) + " moved";
  std::vector<std::string> lines{counts};
  if (with_missing) {
    for (const std::size_t index : tally.missing_indices())
      lines.push_back(missing_line(tally.plan()[index]));
  }
  return lines;
}

}  // namespace discover

#include "inventory_summary.h"

#include "vantrel/inventory_text.h"

namespace discover {

std::vector<std::string> inventory_summary(const Plan& plan, const InventoryTally& tally, bool with_missing) {
  const std::vector<std::size_t> missing = tally.missing();
  std::string counts = std::to_string(tally.answered_planned()) + " of " + std::to_string(plan.size()) +
                       " planned devices answered";
  if (!missing.empty()) counts += "; " + std::to_string(missing.size()) + " missing";
  if (tally.unexpected() > 0) counts += "; " + std::to_string(tally.unexpected()) + " unexpected";
  if (tally.moved() > 0) counts += "; " + std::to_string(tally.moved()) + " moved";
  std::vector<std::string> lines{counts};
  if (with_missing) {
    for (const std::size_t index : missing) lines.push_back(missing_line(plan[index]));
  }
  return lines;
}

}  // namespace discover

// What a run with a plan says on standard error when it ends.
#pragma once

#include <string>
#include <vector>

#include "vantrel/plan_tally.h"

namespace discover {

// "3 of 5 planned devices answered; 2 missing; 1 unexpected; 1 moved" (the counts that are not 0 after
// the first), then, when `with_missing`, one "missing: S-3 (Gate C), planned at 10.200.1.13" per
// planned device that did not answer.
std::vector<std::string> inventory_summary(const PlanTally& tally, bool with_missing);

}  // namespace discover

// The list as a file with a plan open: the rows in the order shown, the missing lines where they stand
// among them (the table's export puts them after every device).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vantrel/device_export.h"
#include "vantrel/device_table.h"
#include "vantrel/plan.h"

// `rows` are table rows, and from `missing_from` on plan indexes (missing_from + index) of missing
// devices. The .txt lines are those the window shows: device line, a tab and the words, or a missing line.
std::string export_with_plan(const DeviceTable& table, const std::vector<std::size_t>& rows,
                             ExportFormat format, const Plan& plan, std::size_t missing_from);

// The readers behind read_plan, one per kind of file, and what they share. Each adds the devices it
// reads to a plan, or returns the first error.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "vantrel/plan.h"
#include "vantrel/plan_read.h"

namespace plan_formats {

// Whether the file's first line is a CSV header naming a serial_number column.
bool has_csv_header(std::string_view text);

std::optional<PlanError> read_csv(std::string_view text, Plan& plan);
// A JSON array of objects, or JSON lines (one object per line).
std::optional<PlanError> read_json(std::string_view text, Plan& plan);
// Device lines and missing lines, or one serial number per line.
std::optional<PlanError> read_text(std::string_view text, Plan& plan);

// The texts a line gave for one device, trimmed of surrounding blanks into `device`; an error for an
// empty serial number or an address that is not IPv4 text (an empty one is none).
std::optional<PlanError> planned_device(std::size_t line, std::string_view serial_number,
                                        std::string_view label, std::string_view address,
                                        PlannedDevice& device);

std::string_view trimmed(std::string_view text);

}  // namespace plan_formats

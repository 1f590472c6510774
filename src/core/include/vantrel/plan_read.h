// Reading a plan from a file: any list a window or vantrel-discover saves (.csv, .json or JSON lines,
// .txt of device lines, with or without a plan's words and missing lines), a CSV whose header names a
// serial_number column (and perhaps address or planned_address, label or name), or plain text with one
// serial number per line. The kind is told by the content: a first byte [ or { is JSON, a header
// naming serial_number is CSV, a device line or a missing line is a saved list; the file name's
// extension only chooses which error a file that is none of them gets.
//
// A spreadsheet's CSV reads as well: a UTF-8 byte-order mark, ; as the separator (when the header holds
// more of them than commas), CRLF, quoted cells, and the apostrophe a save puts before a cell that would
// start a formula. A file that is not UTF-8 is refused, naming the line: such a file is a legacy code
// page's export whose labels would show garbled and whose serial numbers might silently not match.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "vantrel/plan.h"

// Larger files are refused unread: ten times a plan of a quarter of a million devices with long labels.
inline constexpr std::size_t kMaxPlanBytes = std::size_t{64} << 20;

// Why a plan could not be read. `line` is 1 for the first; 0 when the file as a whole is at fault.
struct PlanError {
  std::size_t line = 0;
  std::string reason;

  // "line 7: no serial number", or the reason alone.
  std::string text() const;
};

struct PlanRead {
  Plan plan;  // empty when error is set
  std::optional<PlanError> error;
};

// `bytes` as a plan; `file_name` only for its extension.
PlanRead read_plan(std::string_view bytes, std::string_view file_name = {});

// The file `path` (UTF-8) as a plan, refused above kMaxPlanBytes.
PlanRead read_plan_file(const std::string& path);

/*
 * Builds an export file from row indexes in the order shown, where an index at or past
 * missing_from stands for a planned device that has no row. Each record comes from the inventory
 * text helpers, and JSON records are wrapped in a bracketed array with one object per line.
 */
#include "view_export.h"

#include "vantrel/inventory.h"
#include "vantrel/inventory_text.h"

namespace {

std::string record_of(const DeviceTable& table, std::size_t row, ExportFormat format, const Plan& plan,
                      std::size_t missing_from) {
  // For example, with missing_from 40, index 42 is plan device 2.
  if (row >= missing_from) {
    const PlannedDevice& device = plan[row - missing_from];
    switch (format) {
      case ExportFormat::text:
        return missing_line(device) + "\n";
      case ExportFormat::csv:
        return csv_missing_row(device);
      case ExportFormat::json:
        return json_missing_object(device);
    }
  }
  const DeviceRecord& record = table[row];
  // Each device row is judged against the plan here, not read from the window's stored verdicts.
  const Verdict verdict = judge(plan, record.serial_number(), record.address());
  switch (format) {
    case ExportFormat::text:
      return marked_line(record.line(), plan, verdict) + "\n";
    case ExportFormat::csv:
      return csv_row(record, plan, verdict);
    case ExportFormat::json:
      return json_object(record, plan, verdict);
  }
  return {};
}

}  // namespace

std::string export_with_plan(const DeviceTable& table, const std::vector<std::size_t>& rows,
                             ExportFormat format, const Plan& plan, std::size_t missing_from) {
  // Only CSV starts with a header; text starts empty.
  std::string file = format == ExportFormat::csv ? csv_inventory_header() : std::string();
  if (format == ExportFormat::json) file = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (format == ExportFormat::json) file += i == 0 ? "\n  " : ",\n  ";
    file += record_of(table, rows[i], format, plan, missing_from);
  }
  // An empty list gives "[]"; otherwise the closing bracket stands on its own line.
  if (format == ExportFormat::json) file += rows.empty() ? "]\n" : "\n]\n";
  return file;
}

// A plan from plain text: a .txt save of device lines (and missing lines), or one serial number per line.
#include "plan_formats.h"
#include "vantrel/inventory_text.h"

namespace plan_formats {
namespace {

// Calls `each(line_number, line)` for every line that is not blank, without its CR; stops at the first
// error it returns.
template <typename Each>
std::optional<PlanError> for_each_line(std::string_view text, Each each) {
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (trimmed(line).empty()) continue;
    if (auto error = each(number, line)) return error;
  }
  return std::nullopt;
}

std::optional<PlanError> add_saved(std::size_t number, const SavedLine& saved, Plan& plan) {
  if (!saved.planned) return std::nullopt;  // a device outside the plan it was saved with
  PlannedDevice device{std::string(trimmed(saved.serial_number)), std::string(trimmed(saved.label)),
                       saved.address, number};
  if (device.serial_number.empty()) return PlanError{number, "no serial number"};
  plan.add(std::move(device));
  return std::nullopt;
}

}  // namespace

std::optional<PlanError> read_text(std::string_view text, Plan& plan) {
  // The first line tells the kind: a saved list's lines all read back, one by one.
  bool saved_list = false;
  for_each_line(text, [&](std::size_t, std::string_view line) -> std::optional<PlanError> {
    saved_list = read_saved_line(line).has_value();
    return PlanError{};  // the first line is enough
  });
  return for_each_line(text, [&](std::size_t number, std::string_view line) -> std::optional<PlanError> {
    if (!saved_list) {
      PlannedDevice device;
      if (auto error = planned_device(number, line, {}, {}, device)) return error;
      plan.add(std::move(device));
      return std::nullopt;
    }
    const std::optional<SavedLine> saved = read_saved_line(line);
    if (!saved)
      return PlanError{number, "not a device line or a missing line, as the first line of the list is"};
    return add_saved(number, *saved, plan);
  });
}

}  // namespace plan_formats

/*
 * Keeps a plan's devices in the order they were read. Each device is indexed by a key made from
 * its serial number, which ignores surrounding blanks and ASCII case. A later device whose key is
 * already taken is left out, with a note naming its line and the first one.
 */
#include "vantrel/plan.h"

#include "vantrel/shown_form.h"

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string normalized_serial(std::string_view serial_number) {
  while (!serial_number.empty() && is_blank(serial_number.front())) serial_number.remove_prefix(1);
  while (!serial_number.empty() && is_blank(serial_number.back())) serial_number.remove_suffix(1);
  std::string key(serial_number);
  for (char& c : key) {
    // Only ASCII letters change: " AB-1\t" gives "ab-1".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

bool Plan::add(PlannedDevice device) {
  // The key maps to the index that push_back will give the device; a duplicate leaves the first
  // index in place.
  const auto [at, added] = by_serial_.try_emplace(normalized_serial(device.serial_number), devices_.size());
  if (!added) {
    const std::size_t first = devices_[at->second].line;
    notes_.push_back({device.line, "line " + std::to_string(device.line) + ": " +
                                       shown_form(device.serial_number) +
                                       " is planned again (first on line " + std::to_string(first) +
                                       "); line " + std::to_string(device.line) + " is left out"});
    return false;
  }
  devices_.push_back(std::move(device));
  return true;
}

std::optional<std::size_t> Plan::find(std::string_view serial_number) const {
  const auto found = by_serial_.find(normalized_serial(serial_number));
  if (found == by_serial_.end()) return std::nullopt;
  return found->second;
}

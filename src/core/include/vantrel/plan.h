// A plan: the devices a technician expects on the network, by serial number, each with a label and
// perhaps the address it should answer from. Devices are looked up by their serial number ignoring
// surrounding blanks and the case of ASCII letters, in constant time, so that plans of tens of thousands
// of devices cost nothing per answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct PlannedDevice {
  std::string serial_number;             // as written, without surrounding blanks
  std::string label;                     // as written, without surrounding blanks; may be empty
  std::optional<std::uint32_t> address;  // IPv4, host byte order; none: any address will do
  std::size_t line = 0;                  // the file line it was read from, 1 for the first
};

// Something a plan file holds that does not stop it from being read; `line` is 1 for the first.
struct PlanNote {
  std::size_t line = 0;
  std::string text;  // "line 9: S-3 is planned again (first on line 4); line 9 is left out"
};

// The key a serial number is matched by: surrounding blanks (space, tab) dropped, ASCII letters in
// lower case.
std::string normalized_serial(std::string_view serial_number);

class Plan {
 public:
  // Adds `device`, unless its serial number is planned already: the first is kept, and a note names
  // both lines. False when left out.
  bool add(PlannedDevice device);

  // The index of the device planned with this serial number (normalized first), or none.
  std::optional<std::size_t> find(std::string_view serial_number) const;

  std::size_t size() const { return devices_.size(); }
  bool empty() const { return devices_.empty(); }
  const PlannedDevice& operator[](std::size_t index) const { return devices_[index]; }
  const std::vector<PlannedDevice>& devices() const { return devices_; }
  const std::vector<PlanNote>& notes() const { return notes_; }

 private:
  std::vector<PlannedDevice> devices_;                      // in file order
  std::unordered_map<std::string, std::size_t> by_serial_;  // normalized serial number to index
  std::vector<PlanNote> notes_;
};

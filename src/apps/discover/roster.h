// The devices listed now and the probe round each last answered, by their rows in the run's DeviceTable
// (its line is the device's identity, as in the window). A device listed already is not listed again
// until it has missed two probe rounds.
#pragma once

#include <cstddef>
#include <vector>

namespace discover {

class Roster {
 public:
  // Records that the device of table row `row` answered in `round`. True when it is listed now, i.e.
  // new or back after being dropped; false when it is listed already.
  bool answered(std::size_t row, unsigned round);

  // Drops the devices that answered neither `finished_round` nor the one before it, and returns their
  // rows in listing order.
  std::vector<std::size_t> drop_silent(unsigned finished_round);

  std::size_t size() const { return listed_.size(); }

 private:
  static constexpr unsigned kNotListed = ~0u;
  std::vector<unsigned> last_round_;  // by row: the round it last answered, kNotListed while not listed
  std::vector<std::size_t> listed_;   // the rows listed now, in listing order
};

}  // namespace discover

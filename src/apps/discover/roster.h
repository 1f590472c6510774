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
  // The rows listed now, in listing order.
  const std::vector<std::size_t>& listed() const { return listed_; }

  // After the table kept only the rows listed now: `rows[i]` is the new row of listed()[i], or `lost` for
  // one the table could not keep (it is no longer listed).
  void renumber(const std::vector<std::size_t>& rows, std::size_t lost);

 private:
  static constexpr unsigned kNotListed = ~0u;
  std::vector<unsigned> last_round_;  // by row: the round it last answered, kNotListed while not listed
  std::vector<std::size_t> listed_;   // the rows listed now, in listing order
};

}  // namespace discover

// The datagrams this simulator answers with: one per simulated device, padded to --reply-bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sim_options.h"

class Replies {
 public:
  explicit Replies(const SimOptions& options);

  std::size_t size() const { return count_; }
  // A payload is the same datagram for every device, so it is kept once however large the count.
  const std::string& operator[](std::size_t i) const {
    return datagrams_.size() == 1 ? datagrams_[0] : datagrams_[i];
  }
  // Device i's reply on turn `turn` (from 0) under --come-back-new: from the second turn on, the
  // serial number carries the turn, so that each return is a device never seen before.
  std::string on_turn(std::size_t i, long turn) const;

 private:
  SimOptions options_;  // for on_turn
  std::vector<std::string> datagrams_;
  std::size_t count_;
};

// The serial number of device `index` (from 0) of `count`: the serial itself for one device, otherwise
// with a zero-padded suffix from 1, at least five digits wide, the same width for all.
std::string serial_of(const std::string& serial, long count, long index);

// The length of each built reply (marker included) before padding: the least --reply-bytes can be.
std::size_t unpadded_reply_bytes(const SimOptions& options);

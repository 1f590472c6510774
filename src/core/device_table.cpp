#include "vantrel/device_table.h"

#include "vantrel/receiver.h"

namespace {

// A record from a sighting, whose strings it takes, first seen now; add() fills in the interface.
DeviceRecord record_of(Sighting&& sighting) {
  DeviceRecord record;
  record.line = std::move(sighting.line);
  record.host = std::move(sighting.host);
  record.address = sighting.address;
  record.device = std::move(sighting.device);
  record.first_seen = std::chrono::system_clock::now();
  return record;
}

}  // namespace

DeviceTable::Added DeviceTable::add(DeviceRecord record, unsigned interface_index,
                                    std::vector<std::size_t>* reflagged) {
  if (const auto listed = by_line_.find(record.line); listed != by_line_.end()) {
    return {AddResult::duplicate, listed->second};
  }
  if (full()) return {AddResult::full, rows_.size()};
  if (const HostInterface* arrived = interfaces_.find(interface_index)) {
    record.interface_label = arrived->label;
    record.interface_address = arrived->address;
  }
  const std::size_t row = rows_.size();
  // The maps view the row's own strings, which stay where they are in the deque.
  const DeviceRecord& stored = rows_.emplace_back(std::move(record));
  by_line_.emplace(stored.line, row);
  std::uint8_t problems = 0;
  if (!interfaces_.empty() && !interfaces_.reaches(stored.address)) problems |= problem::outside_subnets;
  std::vector<ProblemJudge::Gained> gained;
  problems |= judge_.judge(row, stored.address, stored.device.serial_number, gained);
  if (rows_.size() == kFullSizeAt) {
    by_line_.reserve(capacity_);
    judge_.reserve(capacity_);
  }
  flag(row, problems);
  for (const ProblemJudge::Gained& earlier : gained) {
    flag(earlier.id, earlier.problem);
    if (reflagged != nullptr) reflagged->push_back(earlier.id);
  }
  return {AddResult::added, row};
}

DeviceTable::Added DeviceTable::add(Sighting&& sighting, std::vector<std::size_t>* reflagged) {
  const unsigned interface_index = sighting.interface_index;
  return add(record_of(std::move(sighting)), interface_index, reflagged);
}

const DeviceRecord* DeviceTable::find(std::string_view line) const {
  const auto found = by_line_.find(line);
  return found == by_line_.end() ? nullptr : &rows_[found->second];
}

void DeviceTable::flag(std::size_t row, std::uint8_t problems) {
  DeviceRecord& record = rows_[row];
  if (record.problems == 0 && problems != 0) ++flagged_;
  record.problems |= problems;
}

void DeviceTable::clear() {
  by_line_.clear();
  rows_.clear();
  judge_.clear();
  flagged_ = 0;
}

std::vector<std::string> DeviceTable::lines() const {
  std::vector<std::string> lines;
  lines.reserve(rows_.size());
  for (const DeviceRecord& record : rows_) lines.push_back(record.line);
  return lines;
}

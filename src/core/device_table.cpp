#include "vantrel/device_table.h"

#include <algorithm>
#include <utility>

#include "vantrel/sighting.h"

namespace {
constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);
}  // namespace

std::size_t DeviceRecord::bytes_held() const {
  return sizeof(DeviceRecord) + line_.heap_bytes() + kViewBytesPerRow;
}

DeviceTable::DeviceTable(std::size_t budget_bytes)
    : own_budget_(std::make_unique<MemoryBudget>(budget_bytes)), budget_(own_budget_.get()) {}

DeviceTable::~DeviceTable() {
  budget_->give_back(bytes_held_);
}

DeviceTable::Link& DeviceTable::link(std::uint16_t link) {
  if (link >= links_.size()) links_.resize(link + std::size_t{1});
  return links_[link];
}

void DeviceTable::set_link_interfaces(std::uint16_t number, std::string via, HostInterfaces interfaces) {
  Link& held = link(number);
  held.via = std::move(via);
  held.interfaces = std::move(interfaces);
  held.arrival_by_index.clear();  // the indexes may mean other interfaces now
}

// The interface with this index as rows hold it: one ArrivalInterface for every row that names the same
// label, address and host, however many snapshots came between them. A far host's device always has one,
// if only to name the host.
const ArrivalInterface* DeviceTable::arrival(std::uint16_t number, unsigned interface_index) {
  Link& held = link(number);
  for (const auto& [index, known] : held.arrival_by_index) {
    if (index == interface_index) return known;
  }
  const HostInterface* arrived = held.interfaces.find(interface_index);
  if (arrived == nullptr && held.via.empty()) return nullptr;
  ArrivalInterface wanted{arrived ? arrived->label : "", arrived ? arrived->address : "", held.via};
  auto same = std::find_if(arrivals_.begin(), arrivals_.end(), [&](const ArrivalInterface& known) {
    return known.label == wanted.label && known.address == wanted.address && known.via == wanted.via;
  });
  const ArrivalInterface* found =
      same != arrivals_.end() ? &*same : &arrivals_.emplace_back(std::move(wanted));
  held.arrival_by_index.emplace_back(interface_index, found);
  return found;
}

DeviceTable::Added DeviceTable::add(DeviceRecord record, unsigned interface_index,
                                    std::vector<std::size_t>* reflagged) {
  if (const auto listed = by_line_.find(record.line()); listed != by_line_.end()) {
    return {AddResult::duplicate, listed->second};
  }
  const std::size_t bytes = record.bytes_held();
  if (!budget_->take(bytes, budget_->limit() / kBudgetShareKeptFree)) return {AddResult::full, rows_.size()};
  record.arrived_ = arrival(record.link_, interface_index);
  return {AddResult::added, append(std::move(record), reflagged)};
}

std::size_t DeviceTable::append(DeviceRecord&& record, std::vector<std::size_t>* reflagged) {
  bytes_held_ += record.bytes_held();
  const std::size_t row = rows_.size();
  // The maps view the row's own line, which stays where it is in the deque.
  const DeviceRecord& stored = rows_.emplace_back(std::move(record));
  by_line_.emplace(stored.line(), row);
  if (rows_.size() == kFullSizeAt) {
    by_line_.reserve(kFullSizeRows);
    judge_.reserve(kFullSizeRows);
  }
  judge_row(row, reflagged);
  return row;
}

void DeviceTable::judge_row(std::size_t row, std::vector<std::size_t>* reflagged) {
  const DeviceRecord& stored = rows_[row];
  std::uint8_t problems = 0;
  // A far host's device is judged by that host's subnets: it is what reaches it.
  const HostInterfaces& interfaces = link(stored.link()).interfaces;
  if (!interfaces.empty() && !interfaces.reaches(stored.address())) problems |= problem::outside_subnets;
  std::vector<ProblemJudge::Gained> gained;
  if (!left_out(row)) {
    problems |=
        judge_.judge(row, link_address(stored.link(), stored.address()), stored.serial_number(), gained);
  }
  flag(row, problems);
  for (const ProblemJudge::Gained& earlier : gained) {
    flag(earlier.id, earlier.problem);
    if (reflagged != nullptr) reflagged->push_back(earlier.id);
  }
}

// The judge has no way to forget one device: every row is judged anew, in arrival order. A watch's
// changed lines are rare, so this stays off the burst path.
void DeviceTable::judge_again(std::vector<std::size_t>* reflagged) {
  std::vector<std::uint8_t> before;
  before.reserve(rows_.size());
  for (DeviceRecord& record : rows_) before.push_back(std::exchange(record.problems_, 0));
  judge_.clear();
  flagged_ = 0;
  for (std::size_t row = 0; row < rows_.size(); ++row) judge_row(row, nullptr);
  if (reflagged == nullptr) return;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (before[row] != rows_[row].problems_) reflagged->push_back(row);
  }
}

bool DeviceTable::replace(std::size_t row, DeviceRecord record, unsigned interface_index,
                          std::vector<std::size_t>* reflagged) {
  if (row >= rows_.size() || by_line_.contains(record.line())) return false;
  DeviceRecord& held = rows_[row];
  const std::size_t old_bytes = held.bytes_held();
  const std::size_t new_bytes = record.bytes_held();
  if (new_bytes > old_bytes && !budget_->take(new_bytes - old_bytes, budget_->limit() / kBudgetShareKeptFree))
    return false;
  if (new_bytes < old_bytes) budget_->give_back(old_bytes - new_bytes);
  bytes_held_ = bytes_held_ - old_bytes + new_bytes;
  by_line_.erase(held.line());
  held.line_ = std::move(record.line_);
  held.address_ = record.address_;
  held.link_ = record.link_;
  held.shown_as_is_ = record.shown_as_is_;
  held.arrived_ = arrival(held.link_, interface_index);
  by_line_.emplace(held.line(), row);
  judge_again(reflagged);
  return true;
}

DeviceTable::Added DeviceTable::add(Sighting&& sighting, std::vector<std::size_t>* reflagged) {
  return add(DeviceRecord(std::move(sighting.line), sighting.address, sighting.link),
             sighting.interface_index, reflagged);
}

const DeviceRecord* DeviceTable::find(std::string_view line) const {
  const auto found = by_line_.find(line);
  return found == by_line_.end() ? nullptr : &rows_[found->second];
}

void DeviceTable::flag(std::size_t row, std::uint8_t problems) {
  DeviceRecord& record = rows_[row];
  if (record.problems_ == 0 && problems != 0) ++flagged_;
  record.problems_ |= problems;
}

void DeviceTable::leave_out(std::vector<bool> rows, std::vector<std::size_t>* reflagged) {
  rows.resize(rows_.size(), false);
  if (left_out_.size() != rows.size()) left_out_.resize(rows.size(), false);
  if (rows == left_out_) return;
  left_out_ = std::move(rows);
  judge_again(reflagged);
}

void DeviceTable::clear() {
  left_out_.clear();
  by_line_.clear();
  rows_.clear();
  judge_.clear();
  for (Link& held : links_) held.arrival_by_index.clear();
  arrivals_.clear();
  flagged_ = 0;
  budget_->give_back(std::exchange(bytes_held_, 0));
}

std::vector<std::size_t> DeviceTable::keep_only(const std::vector<std::size_t>& kept) {
  std::vector<DeviceRecord> records;
  records.reserve(kept.size());
  std::vector<bool> left_out;
  for (const std::size_t row : kept) {
    records.push_back(std::move(rows_[row]));
    left_out.push_back(this->left_out(row));
  }
  left_out_.clear();
  // The arrival interfaces stay: the kept rows point at them, and they are few.
  by_line_ = {};
  rows_.clear();
  judge_.clear();
  flagged_ = 0;
  budget_->give_back(std::exchange(bytes_held_, 0));
  std::vector<std::size_t> rows;
  rows.reserve(records.size());
  for (DeviceRecord& record : records) {
    // The room they held was given back a moment ago, but the replies waiting share the budget.
    if (!budget_->take(record.bytes_held())) {
      rows.push_back(kNoRow);
      continue;
    }
    record.problems_ = 0;
    if (left_out[rows.size()]) {  // the row it becomes stays out
      left_out_.resize(rows_.size() + 1, false);
      left_out_.back() = true;
    }
    rows.push_back(append(std::move(record), nullptr));
  }
  for (std::size_t& row : rows) {
    if (row == kNoRow) row = rows_.size();
  }
  return rows;
}

std::vector<std::string> DeviceTable::lines() const {
  std::vector<std::string> lines;
  lines.reserve(rows_.size());
  for (const DeviceRecord& record : rows_) lines.push_back(record.line());
  return lines;
}

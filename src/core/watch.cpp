/*
 * Tracks, for each row of a DeviceTable, the round it last answered, when, and its marks (gone,
 * fresh, changed), with running counts of each mark. It also maps serial numbers to rows within a
 * byte cap. During a round answered() and changed() stamp rows, and close_round() clears changed
 * and marks long-silent rows gone. When rows are removed, rows_kept_freeing() picks the survivors
 * and renumber() moves states and remembered rows to their new places. emptied() forgets the rows
 * but keeps the serials.
 */
#include "vantrel/watch.h"

#include <algorithm>

namespace {
std::uint8_t without(std::uint8_t marks, std::uint8_t bit) {
  return static_cast<std::uint8_t>(marks & ~bit);
}
}  // namespace

Watch::Watch(const DeviceTable& table, Clock::time_point now) : round_(1) {
  rows_.resize(table.size());
  for (std::size_t row = 0; row < table.size(); ++row) {
    rows_[row].last_answer = now;  // before round 1: last_round 0
    remember(table[row].serial_number(), row);
  }
}

RowState& Watch::state_for(std::size_t row) {
  if (row >= rows_.size()) rows_.resize(row + 1);
  return rows_[row];
}

// Each mark bit dropped lowers its counter and each bit added raises it, so every mark change must
// pass through here or counts() drifts. gone_flips_ counts each change of the gone bit.
void Watch::set_marks(RowState& state, std::uint8_t marks) {
  const auto count = [&](std::uint8_t bit, std::size_t& counter) {
    if ((state.marks & bit) != 0) --counter;
    if ((marks & bit) != 0) ++counter;
  };
  count(row_mark::gone, gone_);
  count(row_mark::fresh, fresh_);
  count(row_mark::changed, changed_);
  if (((state.marks ^ marks) & row_mark::gone) != 0) ++gone_flips_;
  state.marks = marks;
}

void Watch::remember(std::string_view serial, std::size_t row) {
  if (serial.empty()) return;
  if (const auto seen = seen_.find(std::string(serial)); seen != seen_.end()) {
    seen->second = row;
    return;
  }
  const std::size_t bytes = serial.size() + kSeenEntryBytes;
  // Past the cap a new serial is not remembered, so followed_row cannot find it and a later row
  // with it may be marked fresh again.
  if (seen_bytes_ + bytes > kSeenBytesCap) return;
  seen_.emplace(serial, row);
  seen_bytes_ += bytes;
}

bool Watch::answered(const DeviceTable& table, std::size_t row, Clock::time_point now) {
  const bool listed = row < rows_.size();
  RowState& state = state_for(row);
  state.last_round = round_;
  state.last_answer = now;
  std::uint8_t marks = without(state.marks, row_mark::gone);
  if (!listed) {
    const std::string_view serial = table[row].serial_number();
    // Rows first listed in round 1 and rows without a serial are never fresh.
    const bool seen = serial.empty() || seen_.contains(std::string(serial));
    if (!seen && round_ > 1) marks |= row_mark::fresh;
    remember(serial, row);
  }
  if (marks == state.marks && listed) return false;
  set_marks(state, marks);
  return listed;  // a new row is shown with its marks
}

std::optional<std::size_t> Watch::followed_row(const DeviceTable& table, std::string_view serial,
                                               std::uint32_t address) const {
  if (serial.empty()) return std::nullopt;
  const auto seen = seen_.find(std::string(serial));
  if (seen == seen_.end() || seen->second >= table.size()) return std::nullopt;
  const DeviceRecord& record = table[seen->second];
  // The remembered row must still hold the same serial and address, or it is not followed.
  if (record.serial_number() != serial || record.address() != address) return std::nullopt;
  return seen->second;
}

void Watch::changed(std::size_t row, Clock::time_point now) {
  RowState& state = state_for(row);
  state.last_round = round_;
  state.last_answer = now;
  set_marks(state, without(state.marks, row_mark::gone) | row_mark::changed);
}

std::vector<std::size_t> Watch::close_round(bool mark_gone) {
  std::vector<std::size_t> remarked;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    RowState& state = rows_[row];
    std::uint8_t marks = without(state.marks, row_mark::changed);
    // With round_ 5, a row last answered in round 3 turns gone (4 < 5), while one from round 4
    // does not.
    if (mark_gone && state.last_round + 1 < round_) marks |= row_mark::gone;
    if (marks == state.marks) continue;
    set_marks(state, marks);
    remarked.push_back(row);
  }
  return remarked;
}

void Watch::emptied() {
  rows_.clear();
  gone_ = fresh_ = changed_ = 0;
  // Serials stay so that devices seen before are not fresh when listed again.
  for (auto& [serial, row] : seen_) row = kNoRow;
}

void Watch::renumber(const std::vector<std::size_t>& kept, const std::vector<std::size_t>& rows,
                     std::size_t size) {
  std::vector<RowState> states(size);
  std::vector<std::size_t> new_row(rows_.size(), kNoRow);
  gone_ = fresh_ = changed_ = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // kept[i] is an old row and rows[i] is its new place. New rows that no pair fills start
    // default-constructed, and remembered rows of dropped ones become kNoRow.
    if (rows[i] >= size || kept[i] >= rows_.size()) continue;
    new_row[kept[i]] = rows[i];
    states[rows[i]].last_round = rows_[kept[i]].last_round;
    states[rows[i]].last_answer = rows_[kept[i]].last_answer;
    set_marks(states[rows[i]], rows_[kept[i]].marks);
  }
  rows_ = std::move(states);
  for (auto& [serial, row] : seen_) {
    if (row != kNoRow) row = row < new_row.size() ? new_row[row] : kNoRow;
  }
}

std::optional<std::vector<std::size_t>> Watch::rows_kept_freeing(const DeviceTable& table,
                                                                 std::size_t bytes) const {
  std::vector<std::size_t> gone;
  for (std::size_t row = 0; row < rows_.size() && row < table.size(); ++row) {
    if ((rows_[row].marks & row_mark::gone) != 0) gone.push_back(row);
  }
  if (gone.empty()) return std::nullopt;
  // Longest-silent rows come first; the sort is stable, so ties keep row order. Rows are dropped
  // until freed reaches bytes: for 100 bytes and gone rows of 60 each, two go and 120 bytes are
  // freed.
  std::stable_sort(gone.begin(), gone.end(),
                   [&](std::size_t a, std::size_t b) { return rows_[a].last_round < rows_[b].last_round; });
  std::vector<bool> dropped(table.size(), false);
  std::size_t freed = 0;
  for (const std::size_t row : gone) {
    if (freed >= bytes) break;
    dropped[row] = true;
    freed += table[row].bytes_held();
  }
  std::vector<std::size_t> kept;
  kept.reserve(table.size());
  for (std::size_t row = 0; row < table.size(); ++row) {
    if (!dropped[row]) kept.push_back(row);
  }
  return kept;
}

std::vector<bool> Watch::gone_rows() const {
  std::vector<bool> gone(rows_.size(), false);
  for (std::size_t row = 0; row < rows_.size(); ++row) gone[row] = (rows_[row].marks & row_mark::gone) != 0;
  return gone;
}

WatchCounts Watch::counts() const {
  // Rows listed but not answered yet (none: every row is answered() as it is listed) count as answering.
  return {rows_.size() - gone_, gone_, fresh_, changed_};
}

// The watch (the windows' "Keep watching", vantrel-discover --watch): probe rounds, what each listed row
// last answered, and the serial numbers seen since the watch began. Lines stay while watched: a device
// that missed two probes is marked gone, not dropped; one whose serial number the watch had not seen is
// marked new; one whose line changed at the same address is marked changed until the next round.
//
// Rounds: round 1 starts with the probe sent as the watch begins, each later probe starts the next. The
// devices listed when the watch begins and those answering round 1 are the watch's start, none of them
// new: "new" means first seen once round 1 has closed.
//
// Owned by the Listing, on the thread that lists.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vantrel/device_table.h"

// A row's marks, drawn beside its line and said in its tooltip, never part of the line. Bits, so that a
// row can be new and gone at once, and other states (a plan's) can join them.
namespace row_mark {
enum : std::uint8_t {
  gone = 1,     // missed the last two probes
  fresh = 2,    // "new": its serial number first seen after the watch's first round
  changed = 4,  // its line changed (same serial number and address) in this round
  // The inventory's, while one is open.
  missing = 8,      // a planned device's missing line
  unexpected = 16,  // not in the plan
  moved = 32,       // planned at another address
};
}  // namespace row_mark

// A watch's rows, as the status line and the end of a run count them.
struct WatchCounts {
  std::size_t answering = 0;  // listed and not gone
  std::size_t gone = 0;
  std::size_t fresh = 0;  // new since the watch began
  std::size_t changed = 0;
  bool operator==(const WatchCounts&) const = default;
};

// What the watch knows of one listed row beyond its line.
struct RowState {
  std::uint8_t marks = 0;  // row_mark::*
  unsigned last_round = 0;
  // When it last answered, or when the watch began for a row listed before it: the time a gone line's
  // tooltip names.
  std::chrono::system_clock::time_point last_answer;
};

class Watch {
 public:
  using Clock = std::chrono::system_clock;

  // The serial numbers seen are kept up to this many bytes (each counts its length and kSeenEntryBytes):
  // about 100,000 of them. Serial numbers first seen beyond it are not remembered: such a device is new
  // again after a Refresh, and a change of its line shows as a gone line beside a new one.
  static constexpr std::size_t kSeenBytesCap = std::size_t{8} << 20;
  static constexpr std::size_t kSeenEntryBytes =
      64;  // the map's node, its hash bucket, the allocator's header

  // Begins with the rows `table` lists now, as answered just before round 1, at `now`.
  Watch(const DeviceTable& table, Clock::time_point now);

  unsigned round() const { return round_; }
  // A probe went out: the next round begins.
  void next_round() { ++round_; }

  // Row `row` of `table` answered at `now` (a new row, or one listed already). True when its marks
  // changed (for a row listed already).
  bool answered(const DeviceTable& table, std::size_t row, Clock::time_point now);
  // The row following the device of serial number `serial` at `address`, if any: a reply of that device
  // with a line not listed yet is its line changed.
  std::optional<std::size_t> followed_row(const DeviceTable& table, std::string_view serial,
                                          std::uint32_t address) const;
  // Row `row`'s line was replaced in place at `now`.
  void changed(std::size_t row, Clock::time_point now);

  // The round that ended is closed: rows that answered neither it nor the one before are gone (unless
  // not `mark_gone`), and the changed marks end. Returns the rows whose marks changed.
  std::vector<std::size_t> close_round(bool mark_gone = true);

  // The table was emptied (Refresh): rows forgotten, the serial numbers seen kept.
  void emptied();
  // The table kept `kept[i]` as row `rows[i]` (DeviceTable::keep_only; size() for one it lost).
  void renumber(const std::vector<std::size_t>& kept, const std::vector<std::size_t>& rows, std::size_t size);
  // The rows to keep, in table order, so that the gone rows that answered longest ago give back at least
  // `bytes` of `table`'s; none when no row is gone.
  std::optional<std::vector<std::size_t>> rows_kept_freeing(const DeviceTable& table,
                                                            std::size_t bytes) const;

  const RowState* state(std::size_t row) const { return row < rows_.size() ? &rows_[row] : nullptr; }
  WatchCounts counts() const;
  // The rows shown gone, and how many times a row went gone or came back since the watch began: the
  // model leaves the gone rows out of the problems judged when that count moves.
  std::vector<bool> gone_rows() const;
  std::uint64_t gone_flips() const { return gone_flips_; }
  std::size_t seen_bytes() const { return seen_bytes_; }
  std::size_t seen_count() const { return seen_.size(); }

 private:
  static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);
  RowState& state_for(std::size_t row);
  void set_marks(RowState& state, std::uint8_t marks);
  void remember(std::string_view serial, std::size_t row);

  unsigned round_ = 1;
  std::vector<RowState> rows_;  // by table row
  // Each serial number seen since the watch began, with the row that lists it now (kNoRow: none).
  std::unordered_map<std::string, std::size_t> seen_;
  std::size_t seen_bytes_ = 0;
  std::size_t gone_ = 0;
  std::uint64_t gone_flips_ = 0;
  std::size_t fresh_ = 0;
  std::size_t changed_ = 0;
};

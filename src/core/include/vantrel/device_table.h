// The devices listed since the last clear, one row per distinct device line, in the order they were
// listed: the line (the device's identity, byte for byte), what the reply said, where it came from and
// the problems flagged on it. Views sort and filter row numbers; the table itself keeps arrival order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantrel/device_problems.h"
#include "vantrel/interface_snapshot.h"
#include "vantrel/memory_budget.h"
#include "vantrel/protocol.h"
#include "vantrel/shown_form.h"

// The interface a reply arrived on, held once by the table for every row that names it: one of this
// computer's, or one of the far host's that heard it (then `via` names that host as the user did).
struct ArrivalInterface {
  std::string label;  // as users know it
  std::string address;
  std::string via;  // empty for this computer's own links
};

// One listed device. Its host, model and serial number are views into its line; its interface is the
// table's, valid while the table keeps the row.
class DeviceRecord {
 public:
  DeviceRecord() = default;
  explicit DeviceRecord(protocol::DeviceLine line, std::uint32_t address = 0, std::uint16_t link = 0)
      : line_(std::move(line)), address_(address), link_(link), shown_as_is_(::shown_as_is(line_.text())) {}

  const std::string& line() const { return line_.text(); }
  std::string_view host() const { return line_.host(); }  // the sender's address text
  std::uint32_t address() const { return address_; }      // the same, host byte order
  std::string_view model() const { return line_.model(); }
  std::string_view serial_number() const { return line_.serial_number(); }
  std::optional<bool> boot_state() const { return line_.boot_state(); }
  // The local interface it answered on; empty when unknown.
  std::string_view interface_label() const { return arrived_ ? std::string_view(arrived_->label) : ""; }
  std::string_view interface_address() const { return arrived_ ? std::string_view(arrived_->address) : ""; }
  // The link it was heard on (Sighting::link), and the far host as the user named it (empty: our own).
  std::uint16_t link() const { return link_; }
  std::string_view via() const { return arrived_ ? std::string_view(arrived_->via) : ""; }
  std::uint8_t problems() const { return problems_; }  // problem::* bits
  // Its line is shown byte for byte (shown_form): asked once, not at every keystroke of a find.
  bool shown_as_is() const { return shown_as_is_; }

  // What the row costs the window, in bytes: the record, its line's storage and kViewBytesPerRow.
  std::size_t bytes_held() const;

  // What each row costs beside its record and its line, rounded up from the window bench's memory per
  // listed device (220 to 280 bytes): the table's line index and the problem judge's groups, the Qt
  // list's proxy mappings and layout or the Win32 list's item, and the allocator's headers. Not counted:
  // the Win32 list box's own copy of each shown line, in UTF-16 (two bytes per byte of an ASCII line).
  static constexpr std::size_t kViewBytesPerRow = 320;

 private:
  friend class DeviceTable;

  protocol::DeviceLine line_;
  const ArrivalInterface* arrived_ = nullptr;  // the table's; null when unknown
  std::uint32_t address_ = 0;
  std::uint16_t link_ = 0;
  std::uint8_t problems_ = 0;
  bool shown_as_is_ = true;
};

class DeviceTable {
 public:
  // A new row leaves this share of the budget free: the replies waiting for the list, those of devices
  // listed already among them, still find room once the list is full.
  static constexpr std::size_t kBudgetShareKeptFree = 8;  // an eighth

  // At this many rows the hash maps take, at once, the size a quarter of a million rows need (half a
  // budget of typical lines). Each doubling rehashes every row: at 85,000 rows that froze the
  // window for 38 ms, and for twice that at 170,000. Below it they stay small, as the usual few hundred
  // devices need.
  static constexpr std::size_t kFullSizeAt = 20000;
  static constexpr std::size_t kFullSizeRows = 250000;

  enum class AddResult { added, duplicate, full };

  // The rows take their bytes (DeviceRecord::bytes_held) from `budget`, which others share (the replies
  // waiting for the list) and which must outlive the table. A new device that finds no room is refused.
  explicit DeviceTable(MemoryBudget& budget) : budget_(&budget) {}
  // A table with a budget of its own.
  explicit DeviceTable(std::size_t budget_bytes = MemoryBudget::kDefaultBytes);
  ~DeviceTable();
  // Rows point into the table's own interfaces, and the line index views the rows' lines.
  DeviceTable(const DeviceTable&) = delete;
  DeviceTable& operator=(const DeviceTable&) = delete;

  // The interfaces that replies arrive on from now on, and whose subnets a device must be in: this
  // computer's, or those of the far host of `link` (named `via`), whose devices are judged by its subnets.
  void set_interfaces(HostInterfaces interfaces) { set_link_interfaces(0, {}, std::move(interfaces)); }
  void set_link_interfaces(std::uint16_t link, std::string via, HostInterfaces interfaces);

  // What add did, and the line's row: the new one, or the one listing it already (size() when the
  // budget had no room for it: full).
  struct Added {
    AddResult result;
    std::size_t row;
    bool operator==(const Added&) const = default;
  };

  // Check and append in one step. Rows listed earlier whose problems changed are added to `reflagged`.
  Added add(DeviceRecord record, unsigned interface_index, std::vector<std::size_t>* reflagged = nullptr);
  // The same for a sighting, whose line moves into the row.
  Added add(struct Sighting&& sighting, std::vector<std::size_t>* reflagged = nullptr);

  // Puts `record`'s line in place of row `row`'s: a device whose line changed (its boot state flipped, its
  // model changed) keeps its row. The row's bytes follow its new line; false, and nothing changed, when
  // the budget has no room for the longer line or another row lists that line. Problems are judged again
  // over every row (the judge views the old line's serial number); rows whose problems changed are added
  // to `reflagged`.
  bool replace(std::size_t row, DeviceRecord record, unsigned interface_index,
               std::vector<std::size_t>* reflagged = nullptr);

  bool contains(std::string_view line) const { return by_line_.contains(line); }
  const DeviceRecord* find(std::string_view line) const;
  std::size_t budget_bytes() const { return budget_->limit(); }  // the whole budget, shares included
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const DeviceRecord& operator[](std::size_t row) const { return rows_[row]; }
  std::size_t flagged() const { return flagged_; }        // rows with at least one problem
  std::size_t bytes_held() const { return bytes_held_; }  // the rows' bytes_held(), summed

  void clear();

  // Keeps the rows `kept` names, in that order, and forgets every other: a watch that ran for days holds
  // only the devices still answering, not every device it ever heard. The forgotten rows' bytes go back
  // to the budget, and problems are judged again among the rows kept. Row numbers change: the row
  // kept[i] was is returned at [i], or size() for one that found no room in the budget meanwhile.
  std::vector<std::size_t> keep_only(const std::vector<std::size_t>& kept);

  // Leaves the rows marked true out of the problems devices share, and takes every other row back in: a
  // watch's gone devices no longer hold their address or serial number against the devices answering (a
  // camera replaced by a new one at its address is no address conflict). Rows listed later are judged in.
  // Problems are judged anew when the set changes; rows whose problems changed are added to `reflagged`.
  void leave_out(std::vector<bool> rows, std::vector<std::size_t>* reflagged);

  // The lines, in arrival order.
  std::vector<std::string> lines() const;

 private:
  std::size_t append(DeviceRecord&& record, std::vector<std::size_t>* reflagged);  // budget taken
  void judge_row(std::size_t row, std::vector<std::size_t>* reflagged);
  void judge_again(std::vector<std::size_t>* reflagged);
  void flag(std::size_t row, std::uint8_t problems);
  const ArrivalInterface* arrival(std::uint16_t link, unsigned interface_index);

  // One link's interfaces: this computer's (link 0) or a far host's.
  struct Link {
    std::string via;
    HostInterfaces interfaces;
    // Which arrival each interface index is, as far as rows have named them.
    std::vector<std::pair<unsigned, const ArrivalInterface*>> arrival_by_index;
  };
  Link& link(std::uint16_t link);

  std::unique_ptr<MemoryBudget> own_budget_;  // for a table with a budget of its own
  MemoryBudget* budget_;
  std::vector<Link> links_;  // by link number
  // The interfaces rows arrived on since the last clear, each once; a deque, so that rows' pointers stay.
  std::deque<ArrivalInterface> arrivals_;
  std::deque<DeviceRecord> rows_;  // a deque: rows never move, views into them stay
  std::unordered_map<std::string_view, std::size_t> by_line_;  // views of rows_[i].line()
  bool left_out(std::size_t row) const { return row < left_out_.size() && left_out_[row]; }

  ProblemJudge judge_;
  std::vector<bool> left_out_;  // rows not judged against the others (leave_out); shorter: the rest are in
  std::size_t flagged_ = 0;
  std::size_t bytes_held_ = 0;  // taken from budget_
};

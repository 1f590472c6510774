// The one listing of both windows and vantrel-discover: every distinct device line heard, in arrival
// order (the device table, `list`), each with its log line; while watching, the watch's rounds over it;
// while a plan is held, what the plan says of each row. It takes the session's replies one by one and
// says what each did; each front end shows that in its own form (the windows mark rows, the command line
// prints).
//
// Making room: a new line that finds the memory budget full is refused, unless the watch has gone lines:
// then those that answered longest ago are let go first, a thirty-second of the budget at a time. A gone
// line is kept while there is room, so that a device returning is known as back (and keeps its row); the
// one silent longest is the least likely to return.
//
// Owned by the thread that takes the session's news: the window's GUI thread, the command line's main
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vantrel/device_table.h"
#include "vantrel/diagnostics.h"
#include "vantrel/memory_budget.h"
#include "vantrel/plan.h"
#include "vantrel/plan_tally.h"
#include "vantrel/sighting.h"
#include "vantrel/watch.h"

// What one reply did to the listing.
enum class Listed : std::uint8_t {
  duplicate,  // its line is listed already and answering: nothing to show
  added,      // a new row
  back,       // a gone row answered again
  changed,    // a watched device's line changed at its address: its row took the new line
  full,       // no room for it: the first refusal since the list last had room, to be said once
  refused,    // no room for it, said already
};

struct ListingStep {
  Listed what = Listed::duplicate;
  std::size_t row = 0;  // the row it concerns; none (list().size()) when refused
  // With a plan: the planned device (its index) that has a row now and was missing.
  std::optional<std::size_t> found_planned;
  bool refused() const { return what == Listed::full || what == Listed::refused; }
  // Its line is shown afresh: listed, back or changed (the command line prints it).
  bool shown_afresh() const {
    return what == Listed::added || what == Listed::back || what == Listed::changed;
  }
};

class Listing {
 public:
  using Clock = Watch::Clock;

  // The rows take their bytes from `budget`, which must outlive the listing. The log line of each line
  // shown afresh goes to `log`, when that stream prints.
  Listing(MemoryBudget& budget, diag::Stream log);
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  // The device table: what the windows show and what the command line has printed.
  const DeviceTable& list() const { return list_; }
  void set_interfaces(HostInterfaces interfaces) { list_.set_interfaces(std::move(interfaces)); }
  void set_link_interfaces(std::uint16_t link, std::string via, HostInterfaces interfaces) {
    list_.set_link_interfaces(link, std::move(via), std::move(interfaces));
  }

  // Lists one reply, heard at `now` (the watch's time of it; read once a batch, it keeps a burst cheap).
  // Earlier rows whose problems changed are added to `reflagged`.
  ListingStep take(Sighting&& sighting, Clock::time_point now, std::vector<std::size_t>* reflagged = nullptr);
  // After a batch of take(): problems judged without the gone rows if they changed, and the batch's log
  // lines printed in one write.
  void end_batch(std::vector<std::size_t>* reflagged = nullptr);
  // Whether rows were let go to make room since last asked: every row number may have changed.
  bool take_made_room();

  // Refresh: the list emptied, every planned device missing again; a watch keeps the serial numbers seen.
  void clear();

  // The watch, from now: the rows listed answered at `now`, just before round 1, whose probe goes next.
  void start_watch(Clock::time_point now);
  // The watch ends: its marks and the serial numbers seen are forgotten.
  void stop_watch(std::vector<std::size_t>* reflagged = nullptr);
  const Watch* watch() const { return watch_ ? &*watch_ : nullptr; }
  // A watch's probe went out: the round that ended closes (rows that answered neither it nor the one
  // before are gone, the changed marks end) and the next begins. A round closes only once the next probe
  // went out, so a walk that failed makes no device gone; nor does one while another program on the port
  // may be taking the answers (`port_shared`: the probe's walk warned of one). Returns the rows whose
  // marks changed.
  std::vector<std::size_t> probed(bool port_shared = false, std::vector<std::size_t>* reflagged = nullptr);
  // Refresh's probe went out while watching: the next round begins, with nothing to close.
  void start_round();
  // Rows listed and not gone.
  std::size_t answering() const { return watch_ ? watch_->counts().answering : list_.size(); }
  bool gone(std::size_t row) const;

  // The plan the rows are held against from now (null: none); it must outlive the listing, or the next
  // call.
  void hold_against(const Plan* plan);
  const PlanTally* plan_tally() const { return tally_ ? &*tally_ : nullptr; }

 private:
  DeviceTable::Added add(Sighting&& sighting, std::vector<std::size_t>* reflagged);
  std::optional<ListingStep> replace_changed(Sighting& sighting, Clock::time_point now,
                                             std::vector<std::size_t>* reflagged);
  bool make_room();
  ListingStep refusal();
  void log(const DeviceRecord& record, int bytes, bool via_host, const std::string& text);
  void judge_without_gone(std::vector<std::size_t>* reflagged);

  DeviceTable list_;
  diag::Stream log_stream_;
  std::string log_;  // the batch's log lines
  bool full_said_ = false;
  bool made_room_ = false;
  std::optional<Watch> watch_;
  std::uint64_t judged_flips_ = 0;  // the watch's gone_flips() when gone rows were last left out
  std::optional<PlanTally> tally_;
};

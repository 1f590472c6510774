#include "window_model.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform.h"
#include "vantrel/diagnostics.h"
#include "vantrel/read_line.h"
#include "window_words.h"

namespace {

Losses since(const Losses& now, const Losses& then) {
  return {
      {now.received.oversized - then.received.oversized, now.received.over_budget - then.received.over_budget,
       now.received.system_dropped - then.received.system_dropped},
      now.list_full - then.list_full,
      now.behind - then.behind};
}

}  // namespace

WindowModel::WindowModel(DiscoverySession& session, DroppedLinesSource dropped_lines,
                         FirewallLook::Looker firewall, WatchOptions watch_options)
    : session_(session),
      dropped_lines_(std::move(dropped_lines)),
      list_(session.budget()),
      firewall_(std::move(firewall)),
      watch_options_(std::move(watch_options)) {
  status_.budget_bytes = list_.budget_bytes();
}

ModelChanges WindowModel::pump() {
  const auto start = std::chrono::steady_clock::now();
  ModelChanges changes;
  do {
    ModelChanges slice = apply(session_.take(kRepliesPerSlice));
    if (slice.cleared) {  // gone rows made room: every row is shown again
      changes.cleared = true;
      changes.new_rows = 0;
      changes.reflagged.clear();
    }
    changes.view |= slice.view;
    if (changes.new_rows == 0) changes.first_new = slice.first_new;
    changes.new_rows += slice.new_rows;
    changes.reflagged.insert(changes.reflagged.end(), slice.reflagged.begin(), slice.reflagged.end());
    changes.status |= slice.status;
    changes.missing_changed.insert(changes.missing_changed.end(), slice.missing_changed.begin(),
                                   slice.missing_changed.end());
    // Rows new in this pass are shown with their flags as they are by now.
    std::erase_if(changes.reflagged,
                  [&](std::size_t row) { return row >= changes.first_new && changes.new_rows > 0; });
    if (slice.silence_timer_ms) changes.silence_timer_ms = slice.silence_timer_ms;
    changes.more = slice.more;
  } while (changes.more && std::chrono::steady_clock::now() - start < kPassBudget);
  count_dropped_lines(changes);
  return changes;
}

ModelChanges WindowModel::apply(SessionNews&& news) {
  ModelChanges changes;
  changes.more = news.more;
  if (news.setup) take_setup(*news.setup, changes);
  if (news.receive_failure) {
    status_.stop_failure = std::move(news.receive_failure);
    changes.status = true;
  }
  bool lost = false;
  if (news.counts) {
    totals_.received = *news.counts;
    lost = true;
  }
  if (news.dropped > 0) {
    diag::print(diag::Stream::err, "dropped %zu replies: the memory budget of %s was used up\n", news.dropped,
                budget_words(list_.budget_bytes()).c_str());
    totals_.behind += news.dropped;
    lost = true;
  }
  if (const std::size_t refused = list_new_devices(std::move(news.replies), changes); refused > 0) {
    totals_.list_full += refused;
    lost = true;
  }
  if (lost) count_losses(changes);
  count_devices(changes);
  return changes;
}

void WindowModel::take_setup(const SetupNews& setup, ModelChanges& changes) {
  list_.set_interfaces(setup.walk.host);
  status_.largest_receive_buffer = platform::largest_receive_buffer();
  status_.receive_buffer = setup.receive_buffer;
  status_.start_failure = setup.failure;
  if (!setup.failure) {
    note_walk(setup.walk, changes);
    firewall_.start(setup.walk.probed_names);  // done long before the silence timer runs out, which reads it
  }
  status_.port_warning = setup.walk.port_warning;
  changes.status = true;
}

void WindowModel::note_walk(const ProbeWalk& walk, ModelChanges& changes) {
  status_.last_walk = walk;
  status_.silent = false;
  if (walk.probed > 0) changes.silence_timer_ms = kSilenceHintMs;
}

// Each new line gets its log line, then its row. The log lines of one batch go out in one write, before
// the front end hears of the rows, which keeps that order for every line.
std::size_t WindowModel::list_new_devices(SightingBatch&& replies, ModelChanges& changes) {
  std::size_t first = list_.size();
  std::string log;
  std::size_t refused = 0;
  bool evicted = false;
  if (watch_) now_ = watch_options_.now();  // one reading a batch keeps the burst path cheap
  for (Sighting& sighting : replies) {
    if (watch_) {
      if (const std::optional<bool> replaced = replace_changed(sighting, changes, log)) {
        if (!*replaced) {
          report_full_once();
          ++refused;
        }
        continue;
      }
    }
    const int bytes = sighting.bytes;
    const std::string text = std::move(sighting.text);  // the row takes the rest
    const DeviceTable::Added added = add_sighting(std::move(sighting), changes, evicted);
    if (added.result == DeviceTable::AddResult::full) {
      report_full_once();
      ++refused;
      continue;
    }
    if (added.result == DeviceTable::AddResult::added) {
      append_read_line(log, bytes, list_[added.row].line(), text);
      if (finding() && shows(added.row)) ++found_;
      if (inventory_) {
        if (const std::optional<std::size_t> planned = inventory_->listed(list_[added.row]))
          changes.missing_changed.push_back(kMissingRow + *planned);
      }
    }
    if (watch_ && watch_->answered(list_, added.row, now_)) changes.reflagged.push_back(added.row);
  }
  judge_without_gone(changes);
  if (evicted) {  // rows were renumbered: the front end shows them all again
    first = 0;
    changes.cleared = true;
    changes.reflagged.clear();
    recount_found();
    if (inventory_) {  // planned devices among the rows forgotten are missing again
      inventory_->recount(list_);
      changes.view = true;
    }
  }
  // New rows are shown flagged already.
  std::erase_if(changes.reflagged, [first](std::size_t row) { return row >= first; });
  if (!log.empty()) diag::print(diag::Stream::out, "%s", log.c_str());
  if (list_.size() == first && !evicted) return refused;
  changes.first_new = first;
  changes.new_rows = list_.size() - first;
  return refused;
}

// While watching, a full list makes room by forgetting the gone lines that answered longest ago.
DeviceTable::Added WindowModel::add_sighting(Sighting&& sighting, ModelChanges& changes, bool& evicted) {
  if (!watch_ || list_.contains(sighting.line.text()))
    return list_.add(std::move(sighting), &changes.reflagged);
  DeviceRecord record(std::move(sighting.line), sighting.address);
  DeviceTable::Added added = list_.add(record, sighting.interface_index, &changes.reflagged);
  if (added.result == DeviceTable::AddResult::full && evict_gone()) {
    evicted = true;
    added = list_.add(std::move(record), sighting.interface_index, &changes.reflagged);
  }
  return added;
}

// A reply of a device the watch follows, at its address, whose line is not listed: its line changed (its
// boot state, its model), and its row takes the new line. None when it is no such reply; false when the
// budget had no room for the longer line.
std::optional<bool> WindowModel::replace_changed(Sighting& sighting, ModelChanges& changes,
                                                 std::string& log) {
  if (list_.contains(sighting.line.text())) return std::nullopt;
  const std::optional<std::size_t> row =
      watch_->followed_row(list_, sighting.line.serial_number(), sighting.address);
  if (!row) return std::nullopt;
  const std::string line = sighting.line.text();
  if (!list_.replace(*row, DeviceRecord(std::move(sighting.line), sighting.address), sighting.interface_index,
                     &changes.reflagged))
    return false;
  append_read_line(log, sighting.bytes, line, sighting.text);
  watch_->changed(*row, now_);
  changes.view = true;  // its text, its place in the sort and in the find changed
  recount_found();
  return true;
}

// Frees a thirty-second of the budget, or every gone line if they hold less. False when none is gone.
bool WindowModel::evict_gone() {
  const std::optional<std::vector<std::size_t>> kept =
      watch_->rows_kept_freeing(list_, list_.budget_bytes() / 32);
  if (!kept) return false;
  const std::vector<std::size_t> rows = list_.keep_only(*kept);
  watch_->renumber(*kept, rows, list_.size());
  return true;
}

// A watch's gone devices no longer share problems with those answering: a device replaced by another at
// its address is no address conflict.
void WindowModel::judge_without_gone(ModelChanges& changes) {
  if (!watch_ || watch_->gone_flips() == judged_flips_) return;
  judged_flips_ = watch_->gone_flips();
  list_.leave_out(watch_->gone_rows(), &changes.reflagged);
}

// Once per fill of the list, so that a flood does not become a flood of diagnostics.
void WindowModel::report_full_once() {
  if (full_reported_) return;
  diag::print(
      diag::Stream::err,
      "device list full at %zu lines, its memory budget of %s: further devices dropped until Refresh\n",
      list_.size(), budget_words(list_.budget_bytes()).c_str());
  full_reported_ = true;
}

void WindowModel::count_losses(ModelChanges& changes) {
  status_.losses = since(totals_, at_refresh_);
  changes.status = true;
}

void WindowModel::count_devices(ModelChanges& changes) {
  count_watch(changes);
  count_inventory(changes);
  if (list_.size() != status_.devices || list_.flagged() != status_.flagged) {
    status_.devices = list_.size();
    status_.flagged = list_.flagged();
    if (status_.devices > 0) status_.silent = false;
    changes.status = true;
  }
  count_shown(changes);
}

void WindowModel::count_watch(ModelChanges& changes) {
  const std::optional<WatchCounts> counts = watch_ ? std::optional(watch_->counts()) : std::nullopt;
  if (counts == status_.watch) return;
  status_.watch = counts;
  changes.status = true;
}

void WindowModel::count_dropped_lines(ModelChanges& changes) {
  if (!dropped_lines_) return;
  const diag::DroppedLines now = dropped_lines_();
  if (now.out == status_.dropped_lines.out && now.err == status_.dropped_lines.err) return;
  status_.dropped_lines = now;
  changes.status = true;
}

ModelChanges WindowModel::refresh() {
  ModelChanges changes;
  list_.clear();
  if (watch_) watch_->emptied();
  full_reported_ = false;
  found_ = 0;
  changes.cleared = true;
  if (inventory_) {  // every planned device is missing again
    inventory_->recount(list_);
    changes.view = true;
  }
  count_devices(changes);
  if (status_.stop_failure) {
    start_again(changes);
    return changes;
  }
  const std::optional<ProbeWalk> walk = session_.refresh();
  if (!walk) {
    diag::print(diag::Stream::err, "Refresh: discovery socket or group address not set up; no probe sent\n");
    count_dropped_lines(changes);
    return changes;
  }
  if (watch_) {  // the probe starts a round, and the next one is a whole period away
    watch_->next_round();
    changes.watch_timer_ms = static_cast<int>(watch_options_.period.count());
  }
  at_refresh_ = totals_;
  status_.losses = {};
  probe_sent(*walk, changes);
  count_dropped_lines(changes);
  return changes;
}

// A new receiving thread opens the endpoint and walks the interfaces; what it says comes through pump().
void WindowModel::start_again(ModelChanges& changes) {
  session_.restart();
  status_.stop_failure.reset();
  status_.last_walk.reset();
  status_.silent = false;
  // The new receive path counts from zero.
  totals_ = {};
  at_refresh_ = {};
  status_.losses = {};
  changes.status = true;
}

ModelChanges WindowModel::silence_elapsed() {
  ModelChanges changes;
  count_dropped_lines(changes);
  if (status_.devices > 0 || !status_.last_walk || status_.last_walk->probed == 0) return changes;
  take_firewall_findings();
  status_.silent = true;
  changes.status = true;
  return changes;
}

// Once, when the look is done: the GUI thread never waits for it. A look not done yet leaves the
// general hint, and the next silence asks again.
void WindowModel::take_firewall_findings() {
  if (status_.firewall) return;
  const std::optional<FirewallLook::Result> result = firewall_.result();
  if (!result) return;
  diag::print(diag::Stream::err, "firewall looked at in %lld ms\n",
              static_cast<long long>(result->took.count()));
  status_.firewall = result->findings;
}

std::chrono::milliseconds default_watch_period() {
  const char* set = std::getenv("VANTREL_WATCH_PERIOD_MS");
  const long ms = set != nullptr ? std::strtol(set, nullptr, 10) : 0;
  return ms > 0 ? std::chrono::milliseconds(ms) : kWatchPeriod;
}

ModelChanges WindowModel::set_watching(bool on) {
  ModelChanges changes;
  if (on == watching()) return changes;
  if (on) {
    watch_.emplace(list_, watch_options_.now());
    judged_flips_ = 0;
    probe_round(changes);
    changes.watch_timer_ms = static_cast<int>(watch_options_.period.count());
  } else {
    watch_.reset();
    list_.leave_out({}, &changes.reflagged);
    changes.watch_timer_ms = 0;
    changes.view = true;  // the marks go
  }
  count_devices(changes);
  count_dropped_lines(changes);
  return changes;
}

ModelChanges WindowModel::watch_elapsed() {
  ModelChanges changes;
  if (!watch_) {
    changes.watch_timer_ms = 0;
    return changes;
  }
  // A round closes only once the next probe went out: a failed walk does not make devices gone. Replies
  // to the probe are listed later, on this thread, so they count for the next round.
  if (probe_round(changes)) {
    changes.reflagged = watch_->close_round();
    watch_->next_round();
    judge_without_gone(changes);
  }
  count_devices(changes);
  count_dropped_lines(changes);
  return changes;
}

// Probes through every interface without emptying the list. False when no probe went out.
bool WindowModel::probe_round(ModelChanges& changes) {
  if (status_.stop_failure) return false;
  const std::optional<ProbeWalk> walk = watch_options_.probe ? watch_options_.probe() : session_.refresh();
  if (!walk) return false;
  probe_sent(*walk, changes);
  return true;
}

// A probe went out through `walk`: the subnets devices must be in, and the status line's probe and port.
void WindowModel::probe_sent(const ProbeWalk& walk, ModelChanges& changes) {
  list_.set_interfaces(walk.host);
  note_walk(walk, changes);
  status_.port_warning = walk.port_warning;  // who else holds the port may change at any time
  changes.status = true;
}

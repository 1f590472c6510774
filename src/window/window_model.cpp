#include "window_model.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform.h"
#include "vantrel/diagnostics.h"
#include "vantrel/log_line.h"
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
      listing_(session.budget(), diag::Stream::out),
      firewall_(std::move(firewall)),
      watch_options_(std::move(watch_options)) {
  status_.budget_bytes = list().budget_bytes();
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
  // A far host's interfaces first: its answers in this take name them.
  for (LinkNews& link : news.links) take_link(std::move(link), changes);
  bool lost = false;
  if (news.counts) {
    totals_.received = *news.counts;
    lost = true;
  }
  if (news.dropped > 0) {
    diag::print(diag::Stream::err, "dropped %zu replies: the memory budget of %s was used up\n", news.dropped,
                budget_words(list().budget_bytes()).c_str());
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
  listing_.set_interfaces(setup.walk.host);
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
  const std::size_t first = list().size();
  std::size_t refused = 0;
  // One reading of the clock a batch keeps the burst path cheap.
  const Listing::Clock::time_point now = watching() ? watch_options_.now() : Listing::Clock::time_point{};
  for (Sighting& sighting : replies) {
    const ListingStep step = listing_.take(std::move(sighting), now, &changes.reflagged);
    if (step.refused()) {
      if (step.what == Listed::full) say_full();
      ++refused;
      continue;
    }
    show_step(step, changes);
  }
  listing_.end_batch(&changes.reflagged);
  if (listing_.take_made_room()) {
    show_made_room(changes);
    return refused;
  }
  // New rows are shown flagged already.
  std::erase_if(changes.reflagged, [first](std::size_t row) { return row >= first; });
  if (list().size() == first) return refused;
  changes.first_new = first;
  changes.new_rows = list().size() - first;
  return refused;
}

void WindowModel::show_step(const ListingStep& step, ModelChanges& changes) {
  switch (step.what) {
    case Listed::added:
      if (finding() && shows(step.row)) ++found_;
      if (step.found_planned) changes.missing_changed.push_back(kMissingRow + *step.found_planned);
      break;
    case Listed::back:
      changes.reflagged.push_back(step.row);
      break;
    case Listed::changed:
      changes.view = true;  // its text, its place in the sort and in the find changed
      recount_found();
      via_counted_ = 0;
      break;
    default:
      break;
  }
}

// Gone rows were let go to make room: rows were renumbered, and the front end shows them all again.
void WindowModel::show_made_room(ModelChanges& changes) {
  changes.cleared = true;
  changes.reflagged.clear();
  changes.first_new = 0;
  changes.new_rows = list().size();
  recount_found();
  via_counted_ = 0;
  if (plan_) changes.view = true;  // planned devices among the rows let go are missing again
}

void WindowModel::say_full() {
  diag::print(
      diag::Stream::err,
      "device list full at %zu lines, its memory budget of %s: further devices dropped until Refresh\n",
      list().size(), budget_words(list().budget_bytes()).c_str());
}

void WindowModel::count_losses(ModelChanges& changes) {
  status_.losses = since(totals_, at_refresh_);
  changes.status = true;
}

void WindowModel::count_devices(ModelChanges& changes) {
  count_via(changes);
  count_watch(changes);
  count_inventory(changes);
  if (list().size() != status_.devices || list().flagged() != status_.flagged) {
    status_.devices = list().size();
    status_.flagged = list().flagged();
    if (status_.devices > 0) status_.silent = false;
    changes.status = true;
  }
  count_shown(changes);
}

void WindowModel::count_watch(ModelChanges& changes) {
  const std::optional<WatchCounts> counts = watching() ? std::optional(watch()->counts()) : std::nullopt;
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
  listing_.clear();
  found_ = 0;
  via_counted_ = 0;
  for (FarHost& host : hosts_) host.said.clear();  // a link down stays said until it is up
  say_far_problems(changes);
  changes.cleared = true;
  changes.view = plan_.has_value();  // every planned device is missing again
  count_devices(changes);
  probe_far();  // the far hosts probe whatever this computer's own links do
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
  if (watching()) {  // the probe starts a round, and the next one is a whole period away
    listing_.start_round();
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
  if (!status_.firewall) status_.firewall = firewall_.findings();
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
    listing_.start_watch(watch_options_.now());
    probe_round(changes);
    changes.watch_timer_ms = static_cast<int>(watch_options_.period.count());
  } else {
    listing_.stop_watch(&changes.reflagged);
    changes.watch_timer_ms = 0;
    changes.view = true;  // the marks go
  }
  count_devices(changes);
  count_dropped_lines(changes);
  return changes;
}

ModelChanges WindowModel::watch_elapsed() {
  ModelChanges changes;
  if (!watching()) {
    changes.watch_timer_ms = 0;
    return changes;
  }
  // A round closes only once the next probe went out: a failed walk does not make devices gone. Replies
  // to the probe are listed later, on this thread, so they count for the next round.
  if (probe_round(changes)) {
    const std::vector<std::size_t> remarked =
        listing_.probed(!status_.port_warning.empty(), &changes.reflagged);
    changes.reflagged.insert(changes.reflagged.end(), remarked.begin(), remarked.end());
  }
  count_devices(changes);
  count_dropped_lines(changes);
  return changes;
}

// Probes through every interface without emptying the list. False when no probe went out.
bool WindowModel::probe_round(ModelChanges& changes) {
  probe_far();
  if (status_.stop_failure) return false;
  const std::optional<ProbeWalk> walk = watch_options_.probe ? watch_options_.probe() : session_.refresh();
  if (!walk) return false;
  probe_sent(*walk, changes);
  return true;
}

// A probe went out through `walk`: the subnets devices must be in, and the status line's probe and port.
void WindowModel::probe_sent(const ProbeWalk& walk, ModelChanges& changes) {
  listing_.set_interfaces(walk.host);
  note_walk(walk, changes);
  status_.port_warning = walk.port_warning;  // who else holds the port may change at any time
  changes.status = true;
}

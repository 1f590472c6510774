#include "discovery_run.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "inventory_summary.h"
#include "report.h"
#include "vantrel/diagnostics.h"
#include "vantrel/discovery_session.h"
#include "vantrel/failure_words.h"
#include "vantrel/far_links.h"
#include "vantrel/firewall_advice.h"
#include "vantrel/firewall_look.h"
#include "vantrel/listing.h"
#include "vantrel/stop_signal.h"

namespace discover {
namespace {

using Clock = DiscoverySession::Clock;

// Runs in the signal handler: DiscoverySession::interrupt only raises a flag and sends one byte.
void interrupt_session(void* session) noexcept {
  static_cast<DiscoverySession*>(session)->interrupt();
}

// Threads: the session receives on a thread of its own; this one waits on the session until news, the
// next deadline or probe round, or a signal, and prints what it takes; the Printer writes on a third;
// the firewall look, owned by the run, on a fourth while it lasts; each far link on two of its own.
class Run {
 public:
  Run(const Options& options, Printer& printer, const Plan* plan)
      : options_(options),
        printer_(printer),
        plan_(plan),
        session_({.chosen_interfaces = options.interfaces, .us = "vantrel-discover", .local = options.local}),
        listing_(session_.budget(), diag::Stream::err) {
    listing_.hold_against(plan_);
    if (options_.watch) listing_.start_watch(Listing::Clock::now());
    stop_signal::hold();  // installed once the probe is out: the watch's thread is not made before it
    // Nobody reads the devices any more: the run ends as it does on a signal.
    printer_.on_failure([this] { session_.interrupt(); });
  }
  ~Run() {  // before the session goes
    printer_.on_failure(nullptr);
    stop_signal::install(nullptr, nullptr);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  RunEnd run();

 private:
  bool start();
  bool start_local();
  bool started(const SetupNews& setup);
  void take_link(const LinkNews& news);
  std::optional<Clock::time_point> listen_until(Clock::time_point begin) const;
  bool unprobed_host() const;
  RunEnd ended(int code);
  void report_walk_failures(const ProbeWalk& walk);
  int listen();
  void take(SessionNews&& news);
  void list(SightingBatch&& replies);
  void next_round();
  void print_losses() const;
  int inventory_end();
  const Verdict* verdict(std::size_t row) const;
  void report_full();
  void warn_of_port_sharing(const std::string& warning);
  std::string no_answer();

  const Options& options_;
  Printer& printer_;
  const Plan* plan_;  // null: no plan
  DiscoverySession session_;
  // Every device seen in the run, judged across all of them (a conflict's later device carries the
  // flag: output is streamed), with the interface it answered on; under --watch, its rounds; with a plan,
  // what the plan says of each.
  Listing listing_;
  bool all_planned_answered_ = false;  // ends a --watch with a plan
  ReceiveCounts counts_;               // the receive path's latest totals
  std::uint64_t behind_ = 0;           // replies dropped while this thread fell behind the receiving one
  std::optional<Failure> receive_failure_;
  bool answered_ = false;
  bool expect_met_ = false;
  std::string port_warning_;                // the last port-sharing warning said, empty if none
  std::vector<std::string> walk_failures_;  // the join and probe failures the last walk reported
  // Started with discovery, read if nobody answered. Its thread is made with the run, before the session's
  // (made later, it came between the probe and the first answer on a machine of two cores).
  FirewallLook firewall_;

  // Each far host, by link number - 1.
  struct Host {
    std::string name;
    std::optional<Clock::time_point> probed;  // when its first probe went out
    bool given_up = false;                    // it failed and is not tried again
  };
  std::vector<Host> hosts_;
  std::optional<FarLinks> far_;  // after the session, which it posts to; started once the session is
};

// How long a single run waits for a far host to probe at all: ssh's own connect timeout and the far run's
// start, with room to spare.
constexpr std::chrono::seconds kFarStartLimit{20};

// How long the end of a run without answers waits for the firewall look still going (it is done within
// its bus timeouts, well before the shortest --timeout).
constexpr std::chrono::milliseconds kFirewallWait{1000};

RunEnd Run::run() {
  if (!start()) return {kCannotRun, false};
  stop_signal::install(&interrupt_session, &session_);  // takes a signal held since the run began
  return ended(listen());
}

// What is said once the run stopped listening: losses, output that could not be written, a receive
// failure, or that nobody answered. Standard output's fate comes first: without it nothing else counts.
RunEnd Run::ended(int code) {
  if (far_) {
    far_->stop();
    take(session_.take());
  }
  print_losses();
  if (plan_) code = inventory_end();
  // A host named but never probed: its devices cannot be in the list, and a partial answer must not pass
  // for a whole one; with a plan, its planned devices cannot be judged.
  if (unprobed_host()) code = kCannotRun;
  const WriteEnd output = printer_.finish();
  if (output.reader_left) return {kReaderLeft, false};
  if (output.error != 0) {
    report("cannot write to standard output (" + std::string(std::strerror(output.error)) + ", error " +
           std::to_string(output.error) + "): devices were lost");
    return {kCannotRun, false};
  }
  if (output.stalled) {
    report("interrupted while standard output was not being read: devices were lost");
    return {kCannotRun, true};
  }
  if (receive_failure_) {
    report(failure_words(*receive_failure_));
    return {kCannotRun, false};
  }
  if (!answered_) report(options_.local ? no_answer() : "no device answered through the hosts named");
  return {code, false};
}

bool Run::unprobed_host() const {
  return std::any_of(hosts_.begin(), hosts_.end(), [](const Host& host) { return !host.probed; });
}

// Nobody answered: what the firewall look found names the firewall and its command.
std::string Run::no_answer() {
  return no_answer_words(firewall_.findings(kFirewallWait).value_or(platform::FirewallFindings{}));
}

// The missing printed, the summary said, and the exit code: kFound only when the network is as planned.
int Run::inventory_end() {
  const PlanTally& tally = *listing_.plan_tally();
  for (const std::size_t index : tally.missing_indices()) printer_.missing((*plan_)[index]);
  // The text output's lines are device lines only: the missing are named on standard error instead.
  const bool text = !options_.json && !options_.csv;
  for (const std::string& line : inventory_summary(tally, text)) report(line);
  return tally.counts().as_planned() ? kFound : kNoneFound;
}

const Verdict* Run::verdict(std::size_t row) const {
  const PlanTally* tally = listing_.plan_tally();
  return tally != nullptr ? &tally->verdict(row) : nullptr;
}

// The set-up, on the receiving thread: the socket, the joins, then the first probe. False after
// reporting why discovery cannot go on.
bool Run::start() {
  session_.start();
  if (!options_.via.empty()) {
    far_.emplace(session_.far_post(), options_.watch);
    for (const std::string& host : options_.via) {
      far_->add(host);
      hosts_.push_back({host, std::nullopt, false});
    }
  }
  return !options_.local || start_local();
}

bool Run::start_local() {
  for (;;) {
    session_.wait_until(Clock::now() + std::chrono::hours(1));
    SessionNews news = session_.take();
    if (!news.setup) continue;
    if (!started(*news.setup)) return false;
    firewall_.start(news.setup->walk.probed_names);
    take(std::move(news));
    return true;
  }
}

bool Run::started(const SetupNews& setup) {
  if (setup.failure) {
    report(failure_words(*setup.failure));
    return false;
  }
  diag::print(diag::Stream::out, "Receive buffer: %d bytes\n", setup.receive_buffer);
  const ProbeWalk& walk = setup.walk;
  warn_of_port_sharing(walk.port_warning);
  listing_.set_interfaces(walk.host);
  if (walk.listing) {
    report(failure_words(*walk.listing));
    return false;
  }
  if (walk.interfaces == 0) {
    report(kNoInterfaceWords);
    return false;
  }
  // An interface the user named must work; of the system's own, one is enough.
  const bool chosen = !options_.interfaces.empty();
  const auto failed = [&](Step step) {
    return std::find_if(walk.failures.begin(), walk.failures.end(),
                        [step](const Failure& failure) { return failure.step == step; });
  };
  if (const auto join = failed(Step::join); join != walk.failures.end() && (chosen || walk.joined == 0)) {
    report(failure_words(*join));
    return false;
  }
  if (const auto probe = failed(Step::probe); probe != walk.failures.end() && chosen) {
    report(failure_words(*probe));
    return false;
  }
  // A failure on some of the system's interfaces does not stop a run, but the devices behind them are
  // not heard: said without -v, in the window's words.
  report_walk_failures(walk);
  if (walk.probed == 0) {
    report("cannot send the probe through any interface: check the routes and the firewall");
    return false;
  }
  return true;
}

// Each join or probe failure of a walk, one line each; under --watch, said again only when it changed.
void Run::report_walk_failures(const ProbeWalk& walk) {
  std::vector<std::string> failures;
  for (const Failure& failure : walk.failures) failures.push_back(failure_words(failure));
  if (failures == walk_failures_) return;
  for (const std::string& failure : failures) {
    if (std::find(walk_failures_.begin(), walk_failures_.end(), failure) == walk_failures_.end())
      report(failure);
  }
  walk_failures_ = std::move(failures);
}

// Until the deadline, --expect, a signal or a failed receive. The exit code, unless receiving failed.
int Run::listen() {
  const Clock::time_point begin = Clock::now();
  std::optional<Clock::time_point> deadline = listen_until(begin);
  Clock::time_point next_probe = begin + options_.interval;
  while (!expect_met_ && !receive_failure_ && !all_planned_answered_) {
    deadline = listen_until(begin);
    Clock::time_point wake_at = options_.watch ? next_probe : *deadline;
    if (deadline) wake_at = std::min(wake_at, *deadline);
    session_.wait_until(wake_at);
    take(session_.take());
    const Clock::time_point now = Clock::now();
    if (stop_signal::requested() || session_.ended() || (deadline && now >= *deadline)) {
      // Replies taken from the socket before the end came in time, even when their decoding had not
      // started yet: a Ctrl-C in the middle of a burst still lists every device it heard.
      session_.stop(DiscoverySession::Leftovers::decode);
      take(session_.take());
      break;
    }
    if (options_.watch && now >= next_probe) {
      next_round();
      next_probe = now + options_.interval;
    }
  }
  return answered_ ? kFound : kNoneFound;
}

// The end of listening, if it has one: a watch's --timeout; a single run's timeout after its own probe and
// after each far host's first probe (a host still connecting is waited for, up to kFarStartLimit).
std::optional<Clock::time_point> Run::listen_until(Clock::time_point begin) const {
  if (options_.watch) {
    if (!options_.timeout_given) return std::nullopt;
    return begin + options_.timeout;
  }
  Clock::time_point until = options_.local ? begin + options_.timeout : begin;
  for (const Host& host : hosts_) {
    if (host.given_up) continue;
    until = std::max(until, host.probed ? *host.probed + options_.timeout : begin + kFarStartLimit);
  }
  return until;
}

// A far host's news, before its answers: its interfaces name theirs. What it says goes to standard error
// without -v: the user asked for the host by name.
void Run::take_link(const LinkNews& news) {
  if (news.link == 0 || news.link > hosts_.size()) return;
  Host& host = hosts_[news.link - 1];
  if (news.interfaces) listing_.set_link_interfaces(news.link, host.name, *news.interfaces);
  if (news.rounds > 0 && !host.probed) host.probed = Clock::now();
  for (const std::string& line : news.said) report(line);
  if (news.down) {
    report(down_words(news));
    if (news.retry_in.count() == 0) host.given_up = true;
  }
}

void Run::take(SessionNews&& news) {
  for (const LinkNews& link : news.links) take_link(link);
  if (news.counts) counts_ = *news.counts;
  behind_ += news.dropped;
  if (news.receive_failure) receive_failure_ = news.receive_failure;
  list(std::move(news.replies));
}

// Each line shown afresh (new, back after it was gone, or changed while watched) is printed, as the
// window shows it; the batch's log lines follow under -v.
void Run::list(SightingBatch&& replies) {
  const Listing::Clock::time_point now =
      options_.watch ? Listing::Clock::now() : Listing::Clock::time_point{};
  for (Sighting& sighting : replies) {
    if (expect_met_) break;  // --expect N prints exactly N devices
    answered_ = true;
    const ListingStep step = listing_.take(std::move(sighting), now);
    if (step.what == Listed::full) report_full();
    if (!step.shown_afresh()) continue;
    printer_.appeared(listing_.list()[step.row], verdict(step.row));
    expect_met_ = options_.expect > 0 && listing_.answering() >= options_.expect;
  }
  // A watch with a plan has done its job once every planned device answered; a single run listens on
  // until its timeout, so that devices outside the plan are heard too.
  all_planned_answered_ = options_.watch && plan_ && listing_.plan_tally()->counts().missing == 0;
  printer_.flush();
  listing_.end_batch();
}

// Under --watch: probes for the next round, through the interfaces as they are now and through each far
// host that is up; once the probe went out, the round that ended closes (a far host's devices by the same
// rule: a host whose link is down turns its devices gone as rounds go on without them, not at the drop) and
// the devices gone with it are said (JSON only: the other formats have no way to say it).
void Run::next_round() {
  if (far_) far_->probe();
  if (options_.local) {
    const std::optional<ProbeWalk> walk = session_.refresh();
    if (!walk) return;
    warn_of_port_sharing(walk->port_warning);
    report_walk_failures(*walk);
    listing_.set_interfaces(walk->host);
  }
  for (const std::size_t row : listing_.probed(!port_warning_.empty())) {
    if (listing_.gone(row)) printer_.gone(listing_.list()[row], verdict(row));
  }
  printer_.flush();
}

// What the receive path could not list, as counts. Under -v always (zero included, so that "nothing
// lost" is said too); without it whenever something was lost, since the list then lacks devices.
void Run::print_losses() const {
  const std::uint64_t lagged = counts_.over_budget + behind_;
  const std::string lost = replies_lost_words(counts_, behind_, listing_.list().budget_bytes());
  if (diag::printing(diag::Stream::err)) {
    diag::print(diag::Stream::err, "%s\n", lost.c_str());
  } else if (counts_.oversized + lagged + counts_.system_dropped > 0) {
    report(lost + ": some devices may be missing");
  }
}

// Once per fill of the list (the listing says when). The table keeps every device the run has seen, and
// its budget keeps memory bounded under a flood of distinct replies.
void Run::report_full() {
  report("device list full at " + std::to_string(listing_.list().size()) + " devices, its memory budget of " +
         budget_words(listing_.list().budget_bytes()) + ": further new devices are not listed");
}

// Said once for each change of who else holds the port, never once per round.
void Run::warn_of_port_sharing(const std::string& warning) {
  if (warning != port_warning_ && !warning.empty()) report(warning);
  port_warning_ = warning;
}

}  // namespace

RunEnd run_discovery(const Options& options, Printer& printer, const Plan* plan) {
  Run run(options, printer, plan);
  return run.run();
}

}  // namespace discover

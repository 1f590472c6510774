#include "vantrel/discovery_session.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "threads.h"
#include "vantrel/diagnostics.h"
#include "vantrel/port_sharing.h"
#include "vantrel/protocol.h"

namespace {

// With a wake socket a stop is noticed at once; this long a wait keeps an idle receiver almost asleep.
constexpr int kIdleWaitMs = 1000;

// The interfaces a walk joins and probes through: those the user named (by their address alone), else
// every usable one with an IPv4 address. `all`: every interface the system lists.
std::vector<platform::Adapter> interfaces_to_walk(const std::vector<std::string>& chosen,
                                                  const std::vector<platform::Adapter>& all) {
  if (chosen.empty()) return with_ipv4(all);
  std::vector<platform::Adapter> walked;
  for (const std::string& address : chosen) walked.push_back({address, address, 0, address, {}});
  return walked;
}

}  // namespace

DiscoverySession::DiscoverySession(SessionOptions options)
    : options_(std::move(options)), budget_(options_.budget_bytes), endpoint_(options_.receive_sockets) {
  platform::open_wake_pair(wake_);  // without it, a stop is noticed within kIdleWaitMs instead
}

DiscoverySession::~DiscoverySession() {
  stop();
  platform::close_wake_pair(wake_);
}

void DiscoverySession::start(std::function<void()> wake_owner) {
  if (receiving_.joinable()) return;
  wake_owner_ = std::move(wake_owner);
  if (options_.local) begin();
}

FarLinks::Post DiscoverySession::far_post() {
  return [this](SightingBatch&& answers, LinkNews&& link) {
    post([&] {
      if (!answers.empty()) queue(std::move(answers));
      links_.push_back(std::move(link));
    });
  };
}

// The set-up, up to the first probes, runs on the owner's thread, and the receiving thread starts once
// they are out, while the first answers are on their way. On a machine of two cores a thread took a quarter
// to half a millisecond to run after it was made or woken: a thread that set up came that much later to
// the probe, and one made first and woken once the probe was out came later to the answers (bench:
// first-answer row).
void DiscoverySession::begin() {
  SetupNews news = set_up();
  const bool started = !news.failure;
  post([&] {
    setup_ = std::move(news);
    if (!started) ended_ = true;  // with the news of why, in one wake-up
  });
  if (!started) return;
  receiving_ = platform::start_thread([this] { run_thread(); });
}

// The body of the receiving thread, once the set-up has probed: receiving until stopped.
void DiscoverySession::run_thread() {
  if (auto* buffer = static_cast<char*>(platform::heap_alloc_zeroed(ReplyReceiver::kBufferBytes))) {
    receive(buffer);
    platform::heap_free(buffer);
  } else {
    diag::print(diag::Stream::err, "HeapAlloc() failed with error code %lu\n", platform::last_system_error());
  }
  post([&] { ended_ = true; });
}

// Up to the first probes, under the endpoint's lock, so that a refresh() meanwhile waits for it.
SetupNews DiscoverySession::set_up() {
  SetupNews news;
  std::lock_guard lock(endpoint_mutex_);
  news.failure = endpoint_.open();
  if (news.failure) {
    news.walk.port_warning = check_port_sharing(options_.us);  // often why the port could not be had
    return news;
  }
  news.receive_buffer = endpoint_.receive_buffer();
  news.walk = walk();
  return news;
}

ProbeWalk DiscoverySession::walk() {
  ProbeWalk walk;
  std::vector<platform::Adapter> all;
  if (!platform::list_adapters(all)) {
    walk.listing = failure_of(Step::list_interfaces, platform::last_socket_error());
  }
  walk.host = HostInterfaces(all);
  const std::vector<platform::Adapter> interfaces = interfaces_to_walk(options_.chosen_interfaces, all);
  walk.interfaces = interfaces.size();
  // Every join is made before the first probe leaves, so that no early answer meets an interface that
  // has not joined yet.
  const WalkOutcome joins = endpoint_.join(interfaces);
  const WalkOutcome probes = endpoint_.probe(interfaces);
  walk.joined = joins.succeeded;
  walk.probed = probes.succeeded;
  walk.probed_names = probes.names;
  walk.failures = joins.failures;
  walk.failures.insert(walk.failures.end(), probes.failures.begin(), probes.failures.end());
  // The probe's second, read once it left; turned into local time only where it is shown, since the
  // first look at the time zone reads a file.
  walk.at = std::time(nullptr);
  // After the probe, which it does not hold up: alone on the port (the system lists only our sockets)
  // this reads two small tables; another program is named from the process table. Right after an open
  // that found nobody on the port it is not looked at again: the tables would list our sockets alone, and
  // reading them (a quarter of a millisecond) would come between the probe and its first answers. A
  // program that comes later is named at the next probe.
  if (!endpoint_.take_port_free_at_open()) {
    walk.port_warning = check_port_sharing(options_.us, endpoint_.receiving_sockets().size());
  }
  return walk;
}

void DiscoverySession::receive(char* buffer) {
  ReceiveLimits limits;
  limits.budget = &budget_;
  limits.flowing = &flowing_;
  if (wake_[0] != INVALID_SOCKET) {
    limits.wake = wake_[0];
    limits.longest_wait_ms = kIdleWaitMs;
  }
  // The sockets are opened before and closed after this loop, by the set-up and stop(): they are read
  // here without the endpoint's lock.
  ReplyReceiver receiver(endpoint_.receiving_sockets(), buffer, limits);
  receiver.watch_losses([this](const ReceiveCounts& counts) { post([&] { counts_ = counts; }); });
  const auto hand_over = [this](SightingBatch&& batch) { post([&] { queue(std::move(batch)); }); };
  if (std::optional<Failure> failed = receiver.run(stop_, hand_over)) {
    post([&] { receive_failure_ = std::move(failed); });
  }
  if (decode_leftovers_) receiver.finish(hand_over);
}

void DiscoverySession::queue(SightingBatch&& batch) {
  std::size_t kept = 0;
  for (; kept < batch.size(); ++kept) {
    const std::size_t bytes = sighting_bytes(batch[kept]);
    if (!budget_.take(bytes)) break;
    waiting_bytes_ += bytes;
  }
  dropped_ += batch.size() - kept;  // the oldest are kept: they may be the only news of their devices
  batch.resize(kept);
  if (batch.empty()) return;
  waiting_ += batch.size();
  replies_.push_back(std::move(batch));
}

// The oldest `most` replies, oldest first; a batch that fits moves whole.
void DiscoverySession::unqueue(std::size_t most, SightingBatch& out) {
  while (!replies_.empty() && out.size() < most) {
    SightingBatch& front = replies_.front();
    const std::size_t room = most - out.size();
    if (out.empty() && front.size() <= room) {
      out = std::move(front);
      front.clear();
    } else {
      const auto end = front.begin() + static_cast<std::ptrdiff_t>(std::min(room, front.size()));
      out.insert(out.end(), std::make_move_iterator(front.begin()), std::make_move_iterator(end));
      front.erase(front.begin(), end);
    }
    if (front.empty()) replies_.pop_front();
  }
  waiting_ -= out.size();
  std::size_t bytes = 0;
  for (const Sighting& sighting : out) bytes += sighting_bytes(sighting);
  if (waiting_ == 0 || bytes > waiting_bytes_) bytes = waiting_bytes_;
  waiting_bytes_ -= bytes;
  budget_.give_back(bytes);
}

bool DiscoverySession::pending() const {
  return setup_ || !replies_.empty() || dropped_ > 0 || counts_ || receive_failure_ || !links_.empty();
}

void DiscoverySession::post(const std::function<void()>& change) {
  bool was_quiet = false;
  {
    std::lock_guard lock(queue_mutex_);
    was_quiet = !pending() && !ended_;
    change();
    if (!pending() && !ended_) return;
  }
  news_.notify_all();
  if (was_quiet && wake_owner_) wake_owner_();
}

std::optional<ProbeWalk> DiscoverySession::refresh() {
  std::lock_guard lock(endpoint_mutex_);
  if (!endpoint_.is_open()) return std::nullopt;
  return walk();
}

bool DiscoverySession::wait_until(Clock::time_point deadline) {
  std::unique_lock lock(queue_mutex_);
  return news_.wait_until(lock, deadline, [this] { return pending() || ended_; });
}

SessionNews DiscoverySession::take(std::size_t most) {
  SessionNews news;
  std::lock_guard lock(queue_mutex_);
  unqueue(most, news.replies);
  news.setup = std::exchange(setup_, std::nullopt);
  news.dropped = std::exchange(dropped_, 0);
  news.counts = std::exchange(counts_, std::nullopt);
  news.receive_failure = std::exchange(receive_failure_, std::nullopt);
  news.links = std::exchange(links_, {});
  news.more = !replies_.empty();
  return news;
}

void DiscoverySession::stop(Leftovers leftovers) {
  if (receiving_.joinable()) {
    ask_to_stop(leftovers);
    receiving_.join();
  }
  std::lock_guard lock(endpoint_mutex_);
  endpoint_.close();  // leaves the group, closes the socket, ends the socket library's use
}

void DiscoverySession::restart() {
  stop();
  {
    std::lock_guard lock(queue_mutex_);
    forget_news();
  }
  // stop() left a byte in the pair that would wake the next receive loop at every look.
  platform::close_wake_pair(wake_);
  platform::open_wake_pair(wake_);
  stop_ = false;
  decode_leftovers_ = false;
  // The wake-up stays as start() set it: far links may be calling it meanwhile.
  if (options_.local) begin();
}

// What the thread that ended left: nothing of it is listed after the start that follows.
void DiscoverySession::forget_news() {
  replies_.clear();
  budget_.give_back(waiting_bytes_);
  waiting_ = 0;
  waiting_bytes_ = 0;
  dropped_ = 0;
  setup_.reset();
  counts_.reset();
  receive_failure_.reset();
  ended_ = false;
}

void DiscoverySession::interrupt() noexcept {
  ask_to_stop(Leftovers::decode);
}

void DiscoverySession::ask_to_stop(Leftovers leftovers) noexcept {
  if (leftovers == Leftovers::decode) decode_leftovers_ = true;
  stop_ = true;
  if (wake_[1] != INVALID_SOCKET) platform::send_wake(wake_[1]);
}

bool DiscoverySession::ended() {
  std::lock_guard lock(queue_mutex_);
  return ended_;
}

SOCKET DiscoverySession::socket() {
  std::lock_guard lock(endpoint_mutex_);
  return endpoint_.socket();
}

std::vector<SOCKET> DiscoverySession::receiving_sockets() {
  std::lock_guard lock(endpoint_mutex_);
  return endpoint_.receiving_sockets();
}

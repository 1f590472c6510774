#include "far_run.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>

#include "raw_file.h"
#include "report.h"
#include "threads.h"
#include "vantrel/discovery_session.h"
#include "vantrel/failure_words.h"
#include "vantrel/far_line.h"

namespace discover {
namespace {

using Clock = DiscoverySession::Clock;
using namespace std::chrono_literals;

// How often the loop looks for a probe asked for: rounds are seconds apart.
constexpr auto kLook = 50ms;
// Answers are held as they came while a burst goes on, and written once a look finds none new: on a small
// machine their formatting, ssh's encryption and the reading side's work would otherwise take the cores
// from the receiving thread, and the burst would overflow the socket's buffer. Held this long and this
// many at most.
constexpr auto kLongestHold = 250ms;
constexpr std::size_t kMostHeld = 20000;  // answers

// What the reader of standard input tells the loop. Shared: the reader is detached, blocked in a read
// that only the input's end returns from, and may outlive the run.
struct InputNews {
  std::atomic<bool> probe_asked{false};
  std::atomic<bool> ended{false};
};

// Threads: the main thread runs the loop and writes standard output; a detached one reads standard input.
class FarRun {
 public:
  FarRun() : session_({{}, "vantrel-discover"}) {}

  int run() {
    if (!write(far_line::hello())) return 0;
    session_.start();
    if (!started()) return 2;
    listen_to_input();
    SightingBatch held;
    Clock::time_point written = Clock::now();
    while (!session_.ended() && !input_->ended) {
      session_.wait_until(Clock::now() + kLook);
      SessionNews news = session_.take();
      note_losses(news);
      const bool quiet = news.replies.empty();
      held.insert(held.end(), std::make_move_iterator(news.replies.begin()),
                  std::make_move_iterator(news.replies.end()));
      const bool probe = input_->probe_asked.exchange(false);
      const Clock::time_point now = Clock::now();
      if (quiet || probe || held.size() >= kMostHeld || now - written >= kLongestHold) {
        if (!write(answers(held))) break;
        held.clear();
        written = now;
        if (quiet) say_losses();
      }
      if (probe && !next_round()) break;
    }
    session_.stop();
    return 0;
  }

 private:
  bool started() {
    for (;;) {
      session_.wait_until(Clock::now() + 1h);
      SessionNews news = session_.take();
      if (!news.setup) continue;
      if (news.setup->failure) {
        report(failure_words(*news.setup->failure));
        return false;
      }
      if (news.setup->walk.listing) {
        report(failure_words(*news.setup->walk.listing));
        return false;
      }
      return write(round(news.setup->walk)) && write(answers(news.replies));
    }
  }

  // "probe" lines ask for the next round; the end of the input ends the run.
  void listen_to_input() {
    platform::start_thread([input = input_] {
      const platform::RawFile from = platform::standard_file(platform::StandardFile::in);
      char bytes[256];
      long got = 0;
      while (from != platform::no_raw_file() && (got = platform::read_raw(from, bytes, sizeof bytes)) > 0) {
        // Each line is one "probe": what it says beyond that is not looked at.
        if (std::memchr(bytes, '\n', static_cast<std::size_t>(got)) != nullptr) input->probe_asked = true;
      }
      input->ended = true;
    }).detach();
  }

  bool next_round() {
    std::string out = far_line::round_end(round_);
    const std::optional<ProbeWalk> walk = session_.refresh();
    if (!walk) return write(out);
    return write(out + round(*walk));
  }

  std::string round(const ProbeWalk& walk) {
    for (const Failure& failure : walk.failures) report(failure_words(failure));
    seen_.clear();
    std::string out = far_line::round(++round_);
    for (const HostInterface& interface : walk.host.all()) out += far_line::interface(interface);
    return out;
  }

  void note_losses(const SessionNews& news) {
    if (news.counts) counts_ = *news.counts;
    behind_ += news.dropped;
  }

  // Replies this host could not take, said once their count grew and the burst is over: the other side
  // passes it on, naming the host, since its list may lack devices.
  void say_losses() {
    const std::uint64_t lost = counts_.oversized + counts_.over_budget + behind_ + counts_.system_dropped;
    if (lost == said_lost_) return;
    said_lost_ = lost;
    report(replies_lost_words(counts_, behind_, session_.budget().limit()) + ": some devices may be missing");
  }

  // Each line once a round: the round's answers are what the other side's watch goes by.
  std::string answers(const SightingBatch& replies) {
    std::string out;
    for (const Sighting& sighting : replies) {
      if (seen_.insert(sighting.line.text()).second) out += far_line::answer(sighting);
    }
    return out;
  }

  // False once the link is gone.
  static bool write(const std::string& text) {
    if (text.empty()) return true;
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  }

  DiscoverySession session_;
  std::shared_ptr<InputNews> input_ = std::make_shared<InputNews>();
  std::uint64_t round_ = 0;
  ReceiveCounts counts_;                  // the receive path's latest totals
  std::uint64_t behind_ = 0;              // replies dropped while this thread fell behind
  std::uint64_t said_lost_ = 0;           // the losses said so far
  std::unordered_set<std::string> seen_;  // the lines written this round
};

}  // namespace

int run_far_link() {
  FarRun run;
  return run.run();
}

}  // namespace discover

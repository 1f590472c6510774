#include "vantrel/receiver.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "vantrel/diagnostics.h"

namespace {

using diag::Stream;

// The sender-address length set before every receive: room for any address family's socket address, as
// a sockaddr_storage has, although only IPv4 senders reach this socket.
constexpr int kSenderAddressSize = 128;

// Datagrams decoded between two looks at the socket: a few microseconds of work, in which the system's
// queue takes in only a handful of new ones.
constexpr int kDecodesBetweenReceives = 8;

// The longest drain before a few are decoded all the same: under a flood that never lets the socket run
// empty, devices are still listed, at a cost of one decode in five hundred receives.
constexpr int kLongestDrain = 4096;

// A burst is over, and decoding may start, when the socket has stayed empty this long, or when the ring
// has held datagrams for kLongestDeferral (a stream that never pauses is decoded as it comes) or is
// half full. Bursts pause: a sender sharing the cores paused for up to 33 ms in the middle of 100,000
// replies. With a 1 ms gap such a pause started the decoding, and the window's listing, while the burst
// went on, stretching first-to-last line from about 400 ms to 600-770 ms. A reply waits this much
// longer before it is shown.
constexpr int kBurstGapMs = 50;
constexpr std::chrono::milliseconds kLongestDeferral{1000};

// A drain that finds this many queued marks a dense burst, whose gaps are waited out awake (see
// burst_goes_on). A trickle, fewer per drain, is waited for asleep.
constexpr std::uint64_t kDenseDrain = 16;

}  // namespace

ReplyReceiver::ReplyReceiver(SOCKET sock, char* buffer, ReceiveLimits limits)
    : sock_(sock), buffer_(buffer), limits_(limits), ring_(limits.ring_bytes) {
  // Without it the datagrams still come, only without their interface.
  if (sock_ != INVALID_SOCKET) platform::enable_arrival_interface(sock_);
}

// The inner loop: receive, keep, receive. Nothing is decoded, formatted or handed over in here.
ReplyReceiver::Drain ReplyReceiver::drain(const std::atomic<bool>& stop) {
  for (int taken = 0; taken < kLongestDrain; ++taken) {
    if (stop.load(std::memory_order_relaxed)) return Drain::paused;
    sockaddr_storage from{};
    int fromlen = kSenderAddressSize;
    unsigned interface_index = 0;
    const int n = platform::receive_datagram_on_index(sock_, buffer_, protocol::kMaxReplySize,
                                                      reinterpret_cast<sockaddr*>(&from), &fromlen,
                                                      &interface_index);
    if (n == SOCKET_ERROR) {
      const int error = platform::last_socket_error();
      switch (platform::error_kind(error)) {
        case platform::ErrorKind::would_block:
          return Drain::emptied;
        case platform::ErrorKind::message_too_long:
          ++counts_.oversized;
          continue;
        case platform::ErrorKind::interrupted:
          continue;
        default:
          diag::print(Stream::out, "recvfrom() failed with error code %d\n", error);
          failed_ = failure_of(Step::receive, error);
          return Drain::failed;
      }
    }
    ++taken_;
    // Probes of other copies of the tool and other strays never take room from replies.
    if (!protocol::is_reply(buffer_, static_cast<std::size_t>(n))) continue;
    sockaddr_in sender{};
    if (from.ss_family == AF_INET) std::memcpy(&sender, &from, sizeof sender);
    if (!ring_.push(sender, interface_index, buffer_, static_cast<std::size_t>(n)))
      ++counts_.ring_full;
  }
  return Drain::paused;
}

// Waits up to kBurstGapMs for the burst's next datagram: true when one came (or a stop). Through a dense
// burst the thread does not sleep but looks at the socket again and again. A sleeping thread is woken
// by the sender's core, and Linux runs a thread woken that way beside its waker: a trace showed the
// receiving thread moved onto the simulator's core, waiting 3 ms for the sender's time slice while the
// other core idled and the queue, about 500 replies at a stock buffer, overflowed.
bool ReplyReceiver::burst_goes_on(const std::atomic<bool>& stop) {
  if (!dense_) return platform::wait_readable(sock_, kBurstGapMs, limits_.wake) != 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBurstGapMs);
  do {
    if (platform::wait_readable(sock_, 0, limits_.wake) != 0 || stop.load(std::memory_order_relaxed)) {
      return true;
    }
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

void ReplyReceiver::decode_some(SightingBatch& batch) {
  for (int i = 0; i < kDecodesBetweenReceives && !ring_.empty(); ++i) {
    const DatagramRing::Datagram datagram = ring_.front();
    std::optional<Sighting> sighting = sighting_from_datagram(
        datagram.data, datagram.size, reinterpret_cast<const sockaddr*>(&datagram.from),
        static_cast<int>(sizeof datagram.from), datagram.interface_index);
    ring_.pop();
    if (sighting) batch.push_back(std::move(*sighting));
  }
}

// One line per kind of loss whenever its count grew since the last line: a flood of bad datagrams must
// not become a flood of diagnostics.
void ReplyReceiver::report_new_drops() {
  // Asked of the socket, not read from the datagrams: when a burst's tail is dropped no later datagram
  // comes to carry the count.
  counts_.system_dropped = std::max(counts_.system_dropped, platform::dropped_datagrams(sock_));
  if (counts_.oversized > reported_.oversized) {
    const std::uint64_t fresh = counts_.oversized - reported_.oversized;
    if (fresh == 1) {
      diag::print(Stream::err, "dropped a datagram longer than %d bytes\n", protocol::kMaxReplySize);
    } else {
      diag::print(Stream::err, "dropped %llu datagrams longer than %d bytes\n",
                  static_cast<unsigned long long>(fresh), protocol::kMaxReplySize);
    }
  }
  if (counts_.ring_full > reported_.ring_full) {
    diag::print(Stream::err, "dropped %llu replies: decoding fell behind the network\n",
                static_cast<unsigned long long>(counts_.ring_full - reported_.ring_full));
  }
  const bool grew = counts_.oversized > reported_.oversized || counts_.ring_full > reported_.ring_full ||
                    counts_.system_dropped > reported_.system_dropped;
  reported_ = counts_;
  if (grew && watcher_) watcher_(counts_);
}

// The losses' lines, then the batch (if any) to the sink; the batch starts over empty.
void ReplyReceiver::hand_over(SightingBatch& batch, const SightingSink& sink) {
  report_new_drops();
  if (batch.empty()) return;
  sink(std::move(batch));
  batch = SightingBatch();
}

std::optional<Failure> ReplyReceiver::run(const std::atomic<bool>& stop, const SightingSink& sink) {
  SightingBatch batch;
  while (!stop.load(std::memory_order_relaxed)) {
    // Waiting on readiness rather than sleeping between receives: a burst is taken as fast as it comes.
    if (ring_.empty() && platform::wait_readable(sock_, limits_.longest_wait_ms, limits_.wake) == 0) continue;
    const bool was_empty = ring_.empty();
    const std::uint64_t before = taken_;
    const Drain drained = drain(stop);
    if (drained == Drain::failed) {
      hand_over(batch, sink);
      return failed_;
    }
    if (was_empty && !ring_.empty()) waiting_since_ = std::chrono::steady_clock::now();
    // While a burst goes on, the socket is asked again rather than decoding: the thread then costs what
    // a plain receive loop costs, and the system's small queue never fills behind work it could defer.
    if (taken_ - before >= kDenseDrain) dense_ = true;
    const bool bursting = drained == Drain::emptied && taken_ > before && !ring_.half_full() &&
                          std::chrono::steady_clock::now() - waiting_since_ < kLongestDeferral;
    if (bursting) {
      if (burst_goes_on(stop)) continue;
      dense_ = false;  // over
    }
    decode_some(batch);
    if (batch.size() >= limits_.batch_size || ring_.empty()) hand_over(batch, sink);
  }
  hand_over(batch, sink);
  return std::nullopt;
}

void ReplyReceiver::finish(const SightingSink& sink) {
  SightingBatch batch;
  while (!ring_.empty()) {
    decode_some(batch);
    if (batch.size() >= limits_.batch_size) hand_over(batch, sink);
  }
  hand_over(batch, sink);
}

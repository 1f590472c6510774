#include "vantrel/receiver.h"

#include <algorithm>

#include "vantrel/diagnostics.h"

namespace {

using diag::Stream;

// Datagrams decoded between two looks at the sockets: tens of microseconds of work, in which the system's
// queues take in only a few dozen new ones.
constexpr int kDecodesBetweenLooks = 16;

// The most taken from one socket before the others, and the decoding, get their turn: under a flood
// that never lets a socket run empty, devices are still listed.
constexpr int kLongestDrain = 4096;

// Datagrams taken from a socket in one drain that mark it filling: a burst in full flow (see run).
constexpr int kFullFlow = 8;
// At most this many rounds read only the filling sockets before all are looked at again.
constexpr int kMostRoundsFilling = 64;

}  // namespace

ReplyReceiver::ReplyReceiver(std::vector<SOCKET> socks, char* buffer, ReceiveLimits limits)
    : socks_(std::move(socks)),
      failed_in_row_(socks_.size(), 0),
      slots_(kSlots),
      limits_(limits),
      queue_(limits.budget != nullptr ? *limits.budget : own_budget_) {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    slots_[i].data = buffer + i * protocol::kMaxReplySize;
    slots_[i].capacity = protocol::kMaxReplySize;
  }
}

void ReplyReceiver::keep(const platform::DatagramSlot& slot) {
  if (slot.size > slot.capacity) {
    ++counts_.oversized;
    return;
  }
  const auto size = static_cast<std::size_t>(slot.size);
  // Probes of other copies of the tool and other strays never take room from replies.
  if (!protocol::is_reply(slot.data, size)) return;
  if (!queue_.push(slot.from, slot.interface_index, slot.data, size)) ++counts_.over_budget;
}

// A failed receive on socket `index`: true when receiving goes on. A transient failure ends this drain
// of the socket; the next look at it reads on. The first of a row is passed over at once (an ICMP error
// is reported once, and datagrams may wait behind it); a repeat rests the loop for a moment first.
bool ReplyReceiver::pass_over(std::size_t index, int error) {
  if (platform::receive_error_is_fatal(error)) {
    diag::print(Stream::out, "recvfrom() failed with error code %d\n", error);
    failed_ = failure_of(Step::receive, error);
    return false;
  }
  if (failed_in_row_[index]++ == 0) {
    const platform::ErrorKind kind = platform::error_kind(error);
    if (kind != platform::ErrorKind::interrupted && kind != platform::ErrorKind::would_block) {
      diag::print(Stream::out, "recvfrom() failed with error code %d; receiving goes on\n", error);
    }
    return true;
  }
  // Woken at once by a stop.
  if (limits_.wake != INVALID_SOCKET) {
    platform::wait_readable(limits_.wake, kTransientPauseMs);
  } else {
    platform::sleep_ms(kTransientPauseMs);
  }
  return true;
}

// Takes what socket `index` has queued, a batch a call, until it runs empty: how many, or -1 when a
// receive failed for good.
int ReplyReceiver::drain(std::size_t index, const std::atomic<bool>& stop) {
  int taken = 0;
  while (taken < kLongestDrain && !stop.load(std::memory_order_relaxed)) {
    const int n = platform::receive_datagrams(socks_[index], slots_.data(), kSlots);
    if (n == SOCKET_ERROR) return pass_over(index, platform::last_socket_error()) ? taken : -1;
    failed_in_row_[index] = 0;
    for (int i = 0; i < n; ++i) keep(slots_[static_cast<std::size_t>(i)]);
    taken += n;
    if (n < kSlots) break;  // fewer than asked for: it has run empty
  }
  return taken;
}

// Drains the sockets marked ready; afterwards only those that were filling (kFullFlow or more) stay
// marked. False when a receive failed.
bool ReplyReceiver::drain_ready(const std::atomic<bool>& stop) {
  filling_ = false;
  taken_ = 0;
  for (std::size_t i = 0; i < socks_.size(); ++i) {
    if (!ready_[i]) continue;
    const int taken = drain(i, stop);
    if (taken < 0) return false;
    taken_ += taken;
    ready_[i] = taken >= kFullFlow;
    filling_ = filling_ || ready_[i];
  }
  return true;
}

void ReplyReceiver::decode_some(SightingBatch& batch) {
  for (int i = 0; i < kDecodesBetweenLooks && !queue_.empty(); ++i) {
    const DatagramQueue::Datagram datagram = queue_.front();
    std::optional<Sighting> sighting = sighting_from_datagram(
        datagram.data, datagram.size, reinterpret_cast<const sockaddr*>(&datagram.from),
        static_cast<int>(sizeof datagram.from), datagram.interface_index);
    queue_.pop();
    if (sighting) batch.push_back(std::move(*sighting));
  }
}

// One line per kind of loss whenever its count grew since the last line: a flood of bad datagrams must
// not become a flood of diagnostics.
void ReplyReceiver::report_new_drops() {
  // Asked of the sockets, not read from the datagrams: when a burst's tail is dropped no later datagram
  // comes to carry the count.
  std::uint64_t dropped = 0;
  for (const SOCKET sock : socks_) dropped += platform::dropped_datagrams(sock);
  counts_.system_dropped = std::max(counts_.system_dropped, dropped);
  if (counts_.oversized > reported_.oversized) {
    const std::uint64_t fresh = counts_.oversized - reported_.oversized;
    if (fresh == 1) {
      diag::print(Stream::err, "dropped a datagram longer than %d bytes\n", protocol::kMaxReplySize);
    } else {
      diag::print(Stream::err, "dropped %llu datagrams longer than %d bytes\n",
                  static_cast<unsigned long long>(fresh), protocol::kMaxReplySize);
    }
  }
  if (counts_.over_budget > reported_.over_budget) {
    diag::print(Stream::err, "dropped %llu replies: the memory budget of %s was used up\n",
                static_cast<unsigned long long>(counts_.over_budget - reported_.over_budget),
                budget_words(queue_.budget().limit()).c_str());
  }
  const bool grew = counts_ != reported_;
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

// Counts what was taken over spans of kFlowSpan: a flow is marked as soon as a span holds kFlowingTaken
// (a consumer that waits for the span's end already competes with the burst) and unmarked at the end of
// a span that held fewer. A wait for the next datagram ends the flow at once.
void ReplyReceiver::note_flow(int taken) {
  if (limits_.flowing == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  flow_taken_ += taken;
  if (flow_taken_ >= kFlowingTaken) limits_.flowing->store(true, std::memory_order_relaxed);
  if (now - flow_since_ < kFlowSpan) return;
  limits_.flowing->store(flow_taken_ >= kFlowingTaken, std::memory_order_relaxed);
  flow_since_ = now;
  flow_taken_ = 0;
}

std::optional<Failure> ReplyReceiver::run(const std::atomic<bool>& stop, const SightingSink& sink) {
  SightingBatch batch;
  int rounds_filling = 0;
  while (!stop.load(std::memory_order_relaxed)) {
    // A burst in full flow fills a socket faster than the decoding goes: that socket is read again at
    // once, before anything more is decoded and without asking the system which sockets have datagrams
    // (the decoding catches up in the burst's gaps and after it). Now and then all are looked at again.
    if (!filling_ || ++rounds_filling >= kMostRoundsFilling) {
      rounds_filling = 0;
      // Asleep while nothing waits; while datagrams wait, only a look between two slices of decoding.
      const int wait_ms = queue_.empty() ? limits_.longest_wait_ms : 0;
      if (wait_ms > 0 && limits_.flowing != nullptr) limits_.flowing->store(false, std::memory_order_relaxed);
      const int found = platform::wait_readable(socks_, wait_ms, limits_.wake, ready_);
      if (found < 0) ready_.assign(socks_.size(), true);  // the receive then says what is wrong
      if (found == 0 && queue_.empty()) continue;
    }
    if (!drain_ready(stop)) {
      hand_over(batch, sink);
      return failed_;
    }
    note_flow(taken_);
    if (filling_) continue;
    decode_some(batch);
    if (batch.size() >= limits_.batch_size || queue_.empty()) hand_over(batch, sink);
  }
  hand_over(batch, sink);
  return std::nullopt;
}

void ReplyReceiver::finish(const SightingSink& sink) {
  SightingBatch batch;
  while (!queue_.empty()) {
    decode_some(batch);
    if (batch.size() >= limits_.batch_size) hand_over(batch, sink);
  }
  hand_over(batch, sink);
}

// The receive path shared by the window and the command-line program: waits for datagrams on the
// discovery sockets, takes every queued one, and turns the replies into sightings. Listing them is the
// caller's business.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform.h"
#include "vantrel/datagram_queue.h"
#include "vantrel/failure.h"
#include "vantrel/memory_budget.h"
#include "vantrel/protocol.h"
#include "vantrel/sighting.h"

struct ReceiveLimits {
  // How soon `stop` is noticed when nothing arrives. With a wake socket, a stop is noticed at once and
  // the loop may wait long: an idle receiver then costs nothing.
  int longest_wait_ms = 10;
  SOCKET wake = INVALID_SOCKET;    // readable once the stop is requested (see platform::open_wake_pair)
  std::size_t batch_size = 256;    // sightings handed over at most at once
  MemoryBudget* budget = nullptr;  // what the waiting datagrams take their room from; none: one of their own
  // Set while datagrams come in full flow (see ReplyReceiver::kFlowingTaken), cleared when they slow down
  // or stop: a consumer on this machine's other core may leave the receiving thread its own meanwhile.
  std::atomic<bool>* flowing = nullptr;
};

// Datagrams the receive path took but could not list, since it started. Counted, never a line each.
struct ReceiveCounts {
  std::uint64_t oversized = 0;       // longer than protocol::kMaxReplySize: never taken for a reply
  std::uint64_t over_budget = 0;     // arrived while the memory budget had no room for them
  std::uint64_t system_dropped = 0;  // dropped by the system, a socket's receive queue full (Linux)
  bool operator==(const ReceiveCounts&) const = default;
};

// The receive path of the discovery sockets. Whenever a socket has datagrams queued they are all moved,
// raw, into a queue of our own before any is decoded: the system's queues are small, ours grows. The
// waiting ones are decoded a few at a time between two looks at the sockets, and handed over as soon as
// none waits: a reply that reaches quiet sockets is handed over at once. A socket that fills faster than
// that (a burst in full flow) is read again before anything more is decoded. With nothing waiting, the
// thread sleeps in the system until a datagram or the wake-up comes.
//
// Order: one sender's datagrams reach one socket (see platform::open_siblings) and are kept in their
// order of arrival; datagrams of senders on different sockets are in the order the sockets are read.
//
// One thread: the one that calls run() owns the receiver, its queue and its counts.
class ReplyReceiver {
 public:
  // Datagrams taken from a socket in one system call.
  static constexpr int kSlots = 32;
  // How long the loop rests when a socket's receive fails again for a transient reason: a shortage that
  // lasts must not become a busy loop.
  static constexpr int kTransientPauseMs = 20;
  // The size of the caller's buffer, into which the datagrams are received.
  static constexpr std::size_t kBufferBytes = std::size_t{kSlots} * protocol::kMaxReplySize;
  // Datagrams in full flow: this many or more taken within kFlowSpan. Below that rate (32,000 a second)
  // a stock receive buffer (about 500 replies) outlasts a lost time slice of several milliseconds.
  static constexpr int kFlowingTaken = 64;
  static constexpr std::chrono::milliseconds kFlowSpan{2};

  // `socks`: the first takes the group's datagrams; at most 64.
  ReplyReceiver(std::vector<SOCKET> socks, char* buffer, ReceiveLimits limits = {});

  // Receives until `stop` is set (none) or a receive fails for good (prints "recvfrom() failed with error
  // code %d\n" and gives the failure; see platform::receive_error_is_fatal). A transient failure is passed
  // over; one that repeats on a socket is waited out for kTransientPauseMs before the loop goes on.
  // Datagrams still waiting are kept for the next run() or finish().
  std::optional<Failure> run(const std::atomic<bool>& stop, const SightingSink& sink);

  // Decodes and hands over what still waits, receiving nothing more: for a run that ends at a deadline,
  // the replies that came before it.
  void finish(const SightingSink& sink);

  const ReceiveCounts& counts() const { return counts_; }

  // Called on the receiving thread with the new totals whenever a count grew, before the batch it
  // came with is handed over.
  void watch_losses(std::function<void(const ReceiveCounts&)> watcher) { watcher_ = std::move(watcher); }

 private:
  bool drain_ready(const std::atomic<bool>& stop);  // false when a receive failed
  int drain(std::size_t index, const std::atomic<bool>& stop);
  bool pass_over(std::size_t index, int error);  // false when `error` ends receiving
  void keep(const platform::DatagramSlot& slot);
  void decode_some(SightingBatch& batch);
  void report_new_drops();
  void hand_over(SightingBatch& batch, const SightingSink& sink);
  void note_flow(int taken);

  std::vector<SOCKET> socks_;
  std::vector<bool> ready_;  // per socket: datagrams queued at the last look, or filling at the last drain
  bool filling_ = false;     // a socket was filling at the last drain
  std::vector<int> failed_in_row_;  // per socket: transient failures since its last good receive
  int taken_ = 0;                   // datagrams taken by the last drain_ready()
  std::chrono::steady_clock::time_point flow_since_;  // the start of the span counted in flow_taken_
  int flow_taken_ = 0;
  std::vector<platform::DatagramSlot> slots_;
  ReceiveLimits limits_;
  MemoryBudget own_budget_;
  DatagramQueue queue_;
  ReceiveCounts counts_;
  Failure failed_;          // the receive that ended the last run()
  ReceiveCounts reported_;  // what the diagnostic lines have said so far
  std::function<void(const ReceiveCounts&)> watcher_;
};

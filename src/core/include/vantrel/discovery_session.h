// One discovery session: the endpoint (the socket, the group, the memberships; its socket holds the
// socket library), the receiving thread and its wake-up. start() sets the endpoint up and sends the first
// probes; the receiving thread then receives. Everything they learn reaches the owner through one queue,
// in arrival order. The window takes it when woken; the command line waits for it with a deadline.
//
// Threads: the owner (whoever made the session: the window's GUI thread, the command line's main thread)
// calls every public function, and runs the set-up within start(); the receiving thread runs run_thread
// from there until stop(), or until receiving fails for good. restart() then ends it and starts another;
// only one runs at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "vantrel/discovery_endpoint.h"
#include "vantrel/failure.h"
#include "vantrel/far_links.h"
#include "vantrel/memory_budget.h"
#include "vantrel/probe_walk.h"
#include "vantrel/receiver.h"

struct SessionOptions {
  std::vector<std::string> chosen_interfaces;  // IPv4 addresses the user named; empty: every usable one
  std::string us = "this program";             // how the port-sharing warning names this program
  int receive_sockets = 0;  // how many sockets receive; 0: as the system's receive buffer cap calls for
  std::size_t budget_bytes = MemoryBudget::kDefaultBytes;  // the list and the replies waiting, together
  bool local = true;  // false: this computer's own links are not probed, only far hosts' (far_links.h)
};

// What the set-up found: why discovery cannot start, or the first walk.
struct SetupNews {
  std::optional<Failure> failure;
  ProbeWalk walk;
  int receive_buffer = -1;  // bytes the socket got; -1 when unknown
};

// What waited for the owner: the set-up first, then the replies, oldest first.
struct SessionNews {
  std::optional<SetupNews> setup;  // once
  SightingBatch replies;
  std::size_t dropped = 0;                 // replies dropped since the last take: the budget was used up
  std::optional<ReceiveCounts> counts;     // the receive path's totals, when they grew since the last take
  std::optional<Failure> receive_failure;  // receiving ended on this failure
  std::vector<LinkNews> links;             // the far links' news, oldest first; their answers are in replies
  bool more = false;                       // replies still wait: take again
};

class DiscoverySession {
 public:
  using Clock = std::chrono::steady_clock;

  // At most this many replies are taken at once.
  static constexpr std::size_t kMaxWaiting = 250000;

  enum class Leftovers {
    drop,    // datagrams received but not decoded yet are dropped: closing the window
    decode,  // they are decoded and wait for take(): a run that ends at a deadline lists what came in time
  };

  explicit DiscoverySession(SessionOptions options = {});
  ~DiscoverySession();  // stop()
  DiscoverySession(const DiscoverySession&) = delete;
  DiscoverySession& operator=(const DiscoverySession&) = delete;

  // Opens the endpoint and probes (the set-up's news then waits), then starts the receiving thread.
  // `wake_owner` runs whenever news starts waiting, here and on the receiving thread; it must only make
  // the owner's thread call take() (a queued call, a posted message) and touch nothing else. Without
  // it, the owner waits with wait_until(). Without local links, no thread starts: the news is the far
  // links' alone.
  void start(std::function<void()> wake_owner = {});

  // Where far links hand their answers and news over (FarLinks::Post): queued beside this computer's own
  // replies, from the same budget, so that the owner takes every answer through take(). The session must
  // outlive the links.
  FarLinks::Post far_post();

  // Walks the interfaces again: joins those that came, leaves those that went, probes through each.
  // None while the endpoint is not open (set-up not done yet, or failed).
  std::optional<ProbeWalk> refresh();

  // Waits until news waits, the receiving thread has ended, or `deadline`. True unless the deadline came.
  bool wait_until(Clock::time_point deadline);

  // At most `most` replies, oldest first, and any other news.
  SessionNews take(std::size_t most = kMaxWaiting);

  // Replies come in full flow now: the owner may hold its listing back, leaving the machine's cores to
  // the receiving thread and the senders, and take them once the flow slows.
  bool replies_flowing() const { return flowing_.load(std::memory_order_relaxed); }

  // Ends the receiving thread (a flag, a wake-up, a join), then leaves the group, closes the socket and
  // releases the group address. What still waits can be taken afterwards. Safe to call twice.
  void stop(Leftovers leftovers = Leftovers::drop);

  // Starts discovery again once receiving has failed for good (SessionNews::receive_failure): ends the
  // receiving thread and closes the endpoint as stop() does, drops the news still waiting, and starts a
  // new receiving thread with start()'s wake-up, once the endpoint is open again and has probed. Not
  // while interrupt() may be called: the wake-up pair is made anew.
  void restart();

  // Ends receiving from any thread, and from a signal handler: only an atomic store and one send. The
  // datagrams received so far are decoded, and wait_until() returns.
  void interrupt() noexcept;

  // Whether the receiving thread has ended (set-up failed, receiving failed, stopped or interrupted).
  bool ended();

  // The discovery socket while one is open, INVALID_SOCKET otherwise: for diagnostics and tests.
  SOCKET socket();
  std::vector<SOCKET> receiving_sockets();  // it and its siblings; empty while none is open

  // What the replies waiting here and the owner's device list take their room from. Replies that find
  // no room are dropped and counted (SessionNews::dropped, ReceiveCounts::over_budget): memory stays
  // bounded when the owner cannot keep up with the network.
  MemoryBudget& budget() { return budget_; }

 private:
  void begin();  // the set-up, then the receiving thread
  void run_thread();
  void ask_to_stop(Leftovers leftovers) noexcept;  // from any thread, and from a signal handler
  SetupNews set_up();
  ProbeWalk walk();            // endpoint_mutex_ held, endpoint open
  void receive(char* buffer);  // ReplyReceiver::kBufferBytes

  // The queue: each tells the owner when news starts waiting.
  void post(const std::function<void()>& change);
  void queue(SightingBatch&& batch);                   // queue_mutex_ held
  void forget_news();                                  // queue_mutex_ held
  void unqueue(std::size_t most, SightingBatch& out);  // queue_mutex_ held
  bool pending() const;

  const SessionOptions options_;
  MemoryBudget budget_;  // any thread

  // The endpoint: opened and first walked by the set-up, walked again by refresh(), closed
  // by stop() after the receiving thread is joined. Guarded by endpoint_mutex_, but the receive loop
  // reads the socket without the lock: nobody opens or closes it while the loop runs.
  std::mutex endpoint_mutex_;
  DiscoveryEndpoint endpoint_;

  // Raised by stop() and interrupt(); wake_[1] then sends a byte to wake_[0], which the receive loop
  // waits on beside the socket. Made with the session, closed with it; lowered, and the pair made anew,
  // by restart() while no receiving thread runs.
  std::atomic<bool> stop_{false};
  std::atomic<bool> decode_leftovers_{false};
  std::atomic<bool> flowing_{false};  // written by the receiving thread, read by the owner
  SOCKET wake_[2] = {INVALID_SOCKET, INVALID_SOCKET};

  // Guarded by queue_mutex_: posted by the receiving thread, taken by the owner.
  std::mutex queue_mutex_;
  std::condition_variable news_;
  std::optional<SetupNews> setup_;
  std::deque<SightingBatch> replies_;  // as handed over: a batch moves whole, not reply by reply
  std::size_t waiting_ = 0;            // replies in replies_
  std::size_t waiting_bytes_ = 0;      // what they took from the budget
  std::size_t dropped_ = 0;
  std::optional<ReceiveCounts> counts_;
  std::optional<Failure> receive_failure_;
  std::vector<LinkNews> links_;
  bool ended_ = false;

  // Set by start(), before a receiving thread or a far link starts; then only read, by them.
  std::function<void()> wake_owner_;
  std::thread receiving_;  // last: runs run_thread, which uses everything above
};

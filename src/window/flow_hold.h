// Whether a consumer of the session's replies lists now or waits for a flow to slow. While replies come in
// full flow (DiscoverySession::replies_flowing), a consumer that lists them competes for a core with the
// receiving thread: on a two-core machine with the senders on the other, a time slice lost by the
// receiving thread lets a stock receive buffer (about 500 replies) overflow. Held, the consumer leaves the
// core to it and lists the replies once the flow slows. A flood that does not slow within kLongestHold is
// listed for as long before it holds the consumer again: half the time, not never.
//
// The windows hold their pump so (burst bench, 100,000 replies from one socket, stock buffer, 9 runs: the
// window's median listed rose from about 82,000 to 96,000 and more). vantrel-discover does not: its listing
// thread is light, and held the same way it listed fewer (a median of 83,000 against 97,000 in 9 runs).
//
// One thread: the consumer's.
#pragma once

#include <chrono>

class FlowHold {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kLongestHold{500};
  static constexpr std::chrono::milliseconds kLook{5};  // while held: how soon to look again

  // How long to wait before listing: zero for at once. `flowing`: the session's replies_flowing().
  std::chrono::milliseconds delay(Clock::time_point now, bool flowing) {
    if (!flowing || now < free_until_) {
      held_ = false;
      return std::chrono::milliseconds(0);
    }
    if (!held_) held_since_ = now;
    held_ = true;
    if (now - held_since_ < kLongestHold) return kLook;
    held_ = false;
    free_until_ = now + kLongestHold;
    return std::chrono::milliseconds(0);
  }

 private:
  bool held_ = false;               // the consumer waits for a flow to slow
  Clock::time_point held_since_;    // since then
  Clock::time_point free_until_{};  // a flood held the consumer for kLongestHold: free till then
};

// When a front end woken by the session lists what waits. A trickle of replies, each waking the window
// on its own, would repaint it once per reply: after a pump that listed new devices and left nothing
// waiting, the next waits until kGap has passed. A first reply after a quiet spell, the set-up's news
// and the slices of a burst (`more`) are listed at once, unless replies come in full flow (FlowHold).
//
// One thread: the GUI thread.
#pragma once

#include <chrono>
#include <optional>

#include "flow_hold.h"
#include "window_model.h"

class PumpPacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kGap{100};

  // How long to wait before the next pump(): zero for at once. `flowing`: the session's replies_flowing().
  std::chrono::milliseconds delay(Clock::time_point now, bool flowing) {
    if (const std::chrono::milliseconds held = hold_.delay(now, flowing); held.count() > 0) return held;
    if (!paced_since_ || now - *paced_since_ >= kGap) return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(*paced_since_ + kGap - now);
  }

  // What a pump at `now` did.
  void pumped(const ModelChanges& changes, Clock::time_point now) {
    paced_since_.reset();
    if (!changes.more && changes.new_rows > 0) paced_since_ = now;
  }

 private:
  std::optional<Clock::time_point> paced_since_;  // the last pump listed devices and left nothing waiting
  FlowHold hold_;
};

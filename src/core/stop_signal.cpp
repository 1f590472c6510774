#include "vantrel/stop_signal.h"

#include <atomic>
#include <cerrno>
#include <thread>

#include "signal_watch.h"

namespace stop_signal {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<void*>::is_always_lock_free);
static_assert(std::atomic<Waker>::is_always_lock_free);
static_assert(std::atomic<SOCKET>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// Written before a handler can run, read by it.
std::atomic<bool> seen{false};
std::atomic<Waker> waker_now{nullptr};
std::atomic<void*> target_now{nullptr};
std::atomic<SOCKET> writer_now{INVALID_SOCKET};
// Calls between reading the waker and leaving it. The call comes on the watch's thread or in a handler on
// any thread, so it may still be waking the old target while install() hands over to the next.
std::atomic<int> handlers_inside{0};

void on_signal(int) {
  const int interrupted_error = errno;  // the thread the signal landed on may be about to read it
  ++handlers_inside;  // before the waker is read: install() waits for this handler, or it reads the new waker
  seen = true;
  const Waker waker = waker_now.load();
  if (waker != nullptr) waker(target_now.load());
  --handlers_inside;
  errno = interrupted_error;
}

// Once the waker is cleared, no handler that comes later wakes the old target; one that read it
// before is waited for, so that the target may go as soon as install() returns.
void wait_for_handlers_inside() {
  while (handlers_inside.load() != 0) std::this_thread::yield();
}

void send_to_writer(void*) noexcept {
  platform::send_wake(writer_now.load());
}

}  // namespace

void install(Waker waker, void* target) {
  // Cleared first, so that a signal in between never pairs the new waker with the old target.
  waker_now = nullptr;
  wait_for_handlers_inside();
  target_now = target;
  waker_now = waker;
  platform::watch_stop_signals(&on_signal);
  // A stop noted while none was to be woken (Windows holds by the handler) is not left unanswered.
  if (waker != nullptr && seen) waker(target);
}

void hold() {
  platform::hold_stop_signals(&on_signal);
}

void install(SOCKET writer) {
  writer_now = writer;
  install(writer == INVALID_SOCKET ? nullptr : &send_to_writer, nullptr);
}

bool requested() {
  return seen;
}

}  // namespace stop_signal

#include "vantrel/stop_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>

namespace stop_signal {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<void*>::is_always_lock_free);
static_assert(std::atomic<Waker>::is_always_lock_free);
static_assert(std::atomic<SOCKET>::is_always_lock_free);

// Written before a handler can run, read by it.
std::atomic<bool> seen{false};
std::atomic<Waker> waker_now{nullptr};
std::atomic<void*> target_now{nullptr};
std::atomic<SOCKET> writer_now{INVALID_SOCKET};

void on_signal(int) {
  const int interrupted_error = errno;  // the thread the signal landed on may be about to read it
  seen = true;
  const Waker waker = waker_now.load();
  if (waker != nullptr) waker(target_now.load());
  errno = interrupted_error;
}

void send_to_writer(void*) noexcept {
  platform::send_wake(writer_now.load());
}

void handle_both() {
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
}

}  // namespace

void install(Waker waker, void* target) {
  // Cleared first, so that a signal in between never pairs the new waker with the old target.
  waker_now = nullptr;
  target_now = target;
  waker_now = waker;
  handle_both();
}

void install(SOCKET writer) {
  writer_now = writer;
  install(writer == INVALID_SOCKET ? nullptr : &send_to_writer, nullptr);
}

bool requested() {
  return seen;
}

}  // namespace stop_signal

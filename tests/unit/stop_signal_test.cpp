// Ctrl-C and SIGTERM reach the loop's waker however they come, and the owner of the woken object may
// hand it over with install() and then destroy it: no call on another thread is still using it.
#include "vantrel/stop_signal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A target whose waker stays inside the call for a while, as one that a thread switch holds up would.
struct SlowTarget {
  std::atomic<bool> entered{false};
  std::atomic<bool> owner_went_on{false};
  std::atomic<bool> left{false};
};

void wake_slowly(void* target) noexcept {
  auto& slow = *static_cast<SlowTarget*>(target);
  slow.entered = true;
  const auto until = Clock::now() + std::chrono::milliseconds(200);
  while (!slow.owner_went_on && Clock::now() < until) {
  }
  slow.left = true;
}

void count_wake(void* target) noexcept {
  ++*static_cast<std::atomic<int>*>(target);
}

bool soon(const std::atomic<int>& count, int wanted) {
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (count.load() < wanted && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return count.load() >= wanted;
}

TEST(StopSignal, SignalsToTheProcessWakeTheTargetWhileTheThreadThatInstalledItBlocksThem) {
  std::atomic<int> wakes{0};
  stop_signal::install(&count_wake, &wakes);
  for (const int signal : {SIGINT, SIGTERM}) ::kill(::getpid(), signal);
  EXPECT_TRUE(soon(wakes, 2)) << "woken " << wakes.load() << " times";
  EXPECT_TRUE(stop_signal::requested());
  stop_signal::install(nullptr, nullptr);
}

TEST(StopSignal, ASignalThatCameWhileHeldWakesTheTargetInstalledAfter) {
  stop_signal::hold();
  ::kill(::getpid(), SIGTERM);  // held: the program goes on
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::atomic<int> wakes{0};
  stop_signal::install(&count_wake, &wakes);
  EXPECT_TRUE(soon(wakes, 1));
  stop_signal::install(nullptr, nullptr);
}

TEST(StopSignal, HandingOverWaitsForAHandlerStillWakingTheOldTargetOnAnotherThread) {
  SlowTarget target;
  stop_signal::install(&wake_slowly, &target);
  std::thread signalled([] {  // a thread that takes the signal itself, by the handler
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    ::pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
    std::raise(SIGTERM);
  });
  while (!target.entered) std::this_thread::yield();

  stop_signal::install(nullptr, nullptr);
  const bool handler_had_left = target.left;
  target.owner_went_on = true;  // lets a handler that was not waited for go
  signalled.join();

  EXPECT_TRUE(handler_had_left) << "install() returned while a handler was still using the old target";
}

}  // namespace

#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <mutex>

#include "signal_watch.h"
#include "stop_signal_set_posix.h"

namespace platform {
namespace {

// The watch's thread and what it calls. One per process, as the signals are: started once, ended at exit
// (before ThreadSanitizer's own exit handler, which waits a second for any thread still running).
pthread_t watch_thread{};
StopCall watch_call = nullptr;

// Sent by the exit handler: the watch's thread leaves.
int leave_signal() {
  return SIGRTMIN;
}

sigset_t watched_signals() {
  sigset_t signals = stop_signal_set();
  sigaddset(&signals, leave_signal());
  return signals;
}

void* take_signals(void*) {
  const sigset_t signals = watched_signals();
  for (;;) {
    int signal = 0;
    if (::sigwait(&signals, &signal) != 0) continue;
    if (signal == leave_signal()) return nullptr;
    watch_call(signal);
  }
}

void end_watch() {
  ::pthread_kill(watch_thread, leave_signal());
  ::pthread_join(watch_thread, nullptr);
}

void block_watched_signals() {
  const sigset_t signals = watched_signals();
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void start_watch(StopCall on_stop) {
  watch_call = on_stop;
  block_watched_signals();  // the watch's thread inherits it, as sigwait wants
  if (::pthread_create(&watch_thread, nullptr, take_signals, nullptr) == 0) std::atexit(end_watch);
}

}  // namespace

void watch_stop_signals(StopCall on_stop) {
  static std::once_flag started;
  std::call_once(started, start_watch, on_stop);
  std::signal(SIGINT, on_stop);
  std::signal(SIGTERM, on_stop);
}

void hold_stop_signals(StopCall) {
  block_watched_signals();
}

}  // namespace platform

#include <signal.h>

#include "stop_signal_set_posix.h"
#include "threads.h"

namespace platform {
namespace {

// The calling thread's stop signals blocked while it lives: a thread made meanwhile starts with them
// blocked, as a new thread inherits its maker's mask.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked() {
    const sigset_t stops = stop_signal_set();
    ::pthread_sigmask(SIG_BLOCK, &stops, &before_);
  }
  ~StopSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace

std::thread start_thread(std::function<void()> body) {
  const StopSignalsBlocked blocked;
  return std::thread(std::move(body));
}

}  // namespace platform

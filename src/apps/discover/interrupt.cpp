#include "interrupt.h"

#include <atomic>
#include <csignal>

#include "vantrel/discovery_session.h"

namespace discover {
namespace {

// Only lock-free atomics may be touched from a signal handler; DiscoverySession::interrupt() touches
// nothing else but one send on a socket.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<DiscoverySession*>::is_always_lock_free);

// What a signal handler needs: set before the handler is installed, read by it.
std::atomic<bool> interrupt_seen{false};
std::atomic<DiscoverySession*> interrupted_session{nullptr};

void on_stop_signal(int) {
  interrupt_seen = true;
  if (DiscoverySession* session = interrupted_session.load()) session->interrupt();
}

}  // namespace

void stop_on_interrupt(DiscoverySession* session) {
  interrupted_session = session;
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);
}

bool interrupted() {
  return interrupt_seen;
}

}  // namespace discover

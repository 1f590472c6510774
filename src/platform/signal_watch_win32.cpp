#include <csignal>

#include "signal_watch.h"

namespace platform {

// The C runtime calls the handler on a thread the system makes for the console's event, and resets it to
// the default before the call: a later call arms it again.
void watch_stop_signals(StopCall on_stop) {
  std::signal(SIGINT, on_stop);
  std::signal(SIGTERM, on_stop);
}

void hold_stop_signals(StopCall on_stop) {
  watch_stop_signals(on_stop);
}

}  // namespace platform

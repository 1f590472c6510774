// SIGINT and SIGTERM as a set: what helper threads block and the signals' watch takes.
#pragma once

#include <signal.h>

namespace platform {

inline sigset_t stop_signal_set() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace platform

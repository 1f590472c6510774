// Ctrl-C and SIGTERM, carried into a loop that sleeps in the system (poll, a GUI's event loop). The
// signal's call (on a thread of its own, or in a handler: see signal_watch.h) notes the stop, then wakes
// the loop the one way it was given: a byte sent on the writing end of a wake-up pair the loop waits on,
// or a call that does no more than that (DiscoverySession::interrupt). Lock-free atomics and a send are
// all a signal handler may safely touch.
//
// One per process, as the signals are: the handler's state is the one state here that no object owns.
#pragma once

#include "platform.h"

namespace stop_signal {

// A waker runs on the signals' own thread or inside a signal handler: it must be async-signal-safe.
using Waker = void (*)(void* target) noexcept;

// From now on, SIGINT and SIGTERM note the stop and call `waker(target)`. A null waker only notes it:
// pass one before the target goes away. Returns once no call, on whatever thread the signal landed, is
// still waking the target given before. A stop noted already wakes the new target at once.
void install(Waker waker, void* target);

// The same, waking the loop that waits on the reading end of the pair whose writing end is `writer`.
void install(SOCKET writer);

// Until install(), a signal that comes waits and is taken then, instead of ending the program. install()
// makes a thread (see signal_watch.h): a program whose first milliseconds count holds the signals from
// the start and installs once its work is under way.
void hold();

// Whether either signal came since the program started.
bool requested();

}  // namespace stop_signal

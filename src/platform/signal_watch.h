// Ctrl-C and SIGTERM turned into calls. A POSIX handler interrupts whichever thread the signal lands
// on; under ThreadSanitizer, which holds a handler back until its thread next calls into the C library,
// one that landed on a thread entering a wait was seen to run only once the wait ended, seconds later.
// So on POSIX the two are blocked in the thread that asks (threads it makes later inherit that, and our
// helper threads block them anyway, see threads.h) and a thread of the watch's own takes them by
// sigwait. A thread that does not block them (one a GUI toolkit made before) still takes them by a
// handler. Windows already runs its handler on a thread of its own.
#pragma once

namespace platform {

using StopCall = void (*)(int signal);

// From now on each SIGINT or SIGTERM calls `on_stop`, on the watch's thread or inside a handler: it
// must be async-signal-safe. The watch starts at the first call and ends at exit; calling again with
// the same function arms the handler again where the system disarmed it.
void watch_stop_signals(StopCall on_stop);

// Until watch_stop_signals, for a program whose first milliseconds count: on POSIX both are blocked in
// the calling thread, so that one that comes waits for the watch (whose thread is made then) instead of
// ending the program; on Windows the handler is armed at once, as it costs nothing.
void hold_stop_signals(StopCall on_stop);

}  // namespace platform

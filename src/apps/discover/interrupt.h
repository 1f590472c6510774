// SIGINT and SIGTERM end a run in order: the handler only raises a flag and interrupts the session, which
// ends the main thread's wait; the run does the rest.
#pragma once

class DiscoverySession;

namespace discover {

// From now on, either signal marks the run interrupted and interrupts `session` when it is not null.
// Pass null before `session` goes away.
void stop_on_interrupt(DiscoverySession* session);

bool interrupted();

}  // namespace discover

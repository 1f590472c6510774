// Socket and system errors: what a platform's code means to a caller (ErrorKind), which receive errors
// end a receive loop, the system's text for a code, and the code of the call that failed last.
#pragma once

#include <string>

namespace platform {

// What a socket error means to a caller that reacts to it, whatever the platform's code for it.
enum class ErrorKind {
  would_block,       // nothing queued, or no room in the send queue, on a non-blocking socket
  interrupted,       // a signal cut the call short: simply call again
  no_buffers,        // the system is short of buffers for now (a full interface queue, a membership cap)
  address_in_use,    // the port or membership is held already
  access_denied,     // a policy (firewall, sandbox, privileges) forbids it
  out_of_resources,  // no descriptors or memory left
  no_ipv4,           // the address family is not available
  message_too_long,  // a datagram longer than the receive buffer
  bad_address,       // a buffer too small, or a bad pointer
  other,
};
ErrorKind error_kind(int error);

// Whether a receive that failed with `error` ends the receive loop. Transient failures leave the socket
// as it was and the loop goes on: a signal, nothing queued, a moment's shortage of memory or buffers, and
// an ICMP error that an earlier send left on the socket (Windows reports one to the next receive as
// WSAECONNRESET or WSAENETRESET). Every other code, one not known here included, means the socket itself
// cannot be read (closed, not a socket, a bad buffer or argument): retrying it would go on forever unseen,
// so the loop ends and says why, and a new start may succeed.
bool receive_error_is_fatal(int error);

// The platform's code for a kind (WSAEWOULDBLOCK, EMSGSIZE, ...): for results that must carry the code
// itself. 0 for `other`.
int error_code(ErrorKind kind);

// The system's text for a socket error code, for a diagnostic; "unknown error" for 0.
std::string error_text(int error);

// The error of the socket call that failed last on this thread. Read it right after the failing call:
// anything called after it, a diagnostic line or a close, may change it.
int last_socket_error();

// The error of the last failed system (non-socket) call, for the heap.
unsigned long last_system_error();

}  // namespace platform

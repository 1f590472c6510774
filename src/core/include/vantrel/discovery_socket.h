// The discovery socket: UDP over IPv4, bound to 0.0.0.0 on the given port, reusable, non-blocking,
// multicast TTL 8, multicast loopback off; where the system has it, open to sibling sockets
// of this program that share its port (platform::open_siblings).
#pragma once

#include "platform.h"
#include "vantrel/failure.h"
#include "vantrel/socket_result.h"

// How the socket shares its port with the sockets of this user bound there: as one group, over which the
// system spreads the unicast answers by sender (this program's siblings), or not at all, so that the
// socket bound last, this one, takes them whole.
enum class PortShare { siblings, newest_alone };

// Opens the socket, printing one line per step. INVALID_SOCKET after a failure, with the socket (if one
// was made) closed again, and the failing step in `failure` when given.
SOCKET initialize_socket(const char* service, Failure* failure = nullptr,
                         PortShare share = PortShare::siblings);

// Each makes one platform call and prints one line: the value on standard output, or the error on
// standard error.
SocketResult set_reuseaddr(SOCKET sock, int value);
SocketResult set_non_blocking(SOCKET sock, unsigned int value);
SocketResult set_multicast_ttl(SOCKET sock, int value);
SocketResult set_multicast_loopback(SOCKET sock, int value);

// Asks for a receive queue of `wanted_bytes`, or more when the system lets an unprivileged program have
// more, so that a burst of replies is queued rather than lost; the system may give less (Linux: up to
// net.core.rmem_max, doubled). The size granted, as read back, or -1.
int enlarge_receive_buffer(SOCKET sock, int wanted_bytes);

// What enlarge_receive_buffer asks the system for.
int receive_buffer_to_ask(int wanted_bytes);

// What the programs ask for: room for tens of thousands of small replies.
inline constexpr int kWantedReceiveBuffer = 16 * 1024 * 1024;

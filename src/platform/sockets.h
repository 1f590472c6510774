// Sockets on both systems: the socket headers and types, the socket library's lifetime, socket options,
// group memberships, sending, the sibling sockets that share a port, and the wake-up pair.
#pragma once

#include <cstddef>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;
#endif

namespace platform {

// Starts and ends the socket library (Winsock 1.1 on Windows; nothing to do on POSIX). 0 on success.
int socket_library_start();
void socket_library_stop();

// Closes a socket; INVALID_SOCKET is ignored. 0 or SOCKET_ERROR.
int close_socket(SOCKET sock);

// IP_ADD_MEMBERSHIP on `sock`. Where the system caps the memberships of one socket (Linux: 20), further
// joins are held by helper sockets that close with `sock`; the group's datagrams still reach `sock`.
// 0 or SOCKET_ERROR, with last_socket_error() set.
int add_membership(SOCKET sock, const ip_mreq& request);

// Drops a membership that add_membership made, from whichever socket holds it. `interface_index` names
// the interface where the system lets it (Linux), so that a membership can be dropped after its
// interface lost the address it was joined with; 0 leaves it to `request.imr_interface`.
// 0 or SOCKET_ERROR, with last_socket_error() set.
int drop_membership(SOCKET sock, const ip_mreq& request, unsigned interface_index);

// FIONBIO: 0 or SOCKET_ERROR, with last_socket_error() set.
int set_non_blocking(SOCKET sock, unsigned long enabled);

// Sends one datagram. Its byte count, or SOCKET_ERROR with last_socket_error() set.
int send_datagram(SOCKET sock, const char* data, std::size_t size, const sockaddr* to, int tolen);

// Stops `sock` from failing a later receive because a datagram it sent met an ICMP error (Windows:
// SIO_UDP_CONNRESET, and SIO_UDP_NETRESET where the headers have it); where the system still reports one,
// receive_error_is_fatal passes it over. 0, or SOCKET_ERROR with last_socket_error() set; nothing to do
// on POSIX, whose unconnected sockets report no ICMP errors.
int ignore_icmp_errors(SOCKET sock);

// Asks the socket to report, with each datagram, the interface it arrived on (see receive_datagram_on).
int enable_arrival_interface(SOCKET sock);

// Where one socket's receive buffer is capped (Linux: net.core.rmem_max), sockets of one program may bind
// one port together and the system spreads the unicast datagrams for it over them, each with a buffer
// of its own, choosing by the sender's address and port: one sender's datagrams all reach one socket.
//
// Lets further sockets of this program bind beside `sock`; before its bind. 0, or SOCKET_ERROR where
// the system has no such sharing (Windows: none is needed, a buffer is as large as asked).
int allow_siblings(SOCKET sock);

// Up to `count` sockets bound where `sock` is (after allow_siblings and its bind), non-blocking, asking for
// `receive_buffer` bytes each, noting arrival interfaces. Group datagrams never reach them, only `sock`:
// they join no group and take no other socket's memberships. Fewer, or none, when the system refuses.
std::vector<SOCKET> open_siblings(SOCKET sock, int count, int receive_buffer);

// A connected pair: a byte sent on pair[1] makes pair[0] readable. It lets one thread wake another that
// waits on a socket at once, instead of that thread waking up often to look. False on failure, both ends
// then INVALID_SOCKET. Where sockets need the socket library (Windows), the pair holds a start of it
// until close_wake_pair.
bool open_wake_pair(SOCKET (&pair)[2]);
void close_wake_pair(SOCKET (&pair)[2]);
// Safe in a signal handler: one send.
void send_wake(SOCKET writer);

}  // namespace platform

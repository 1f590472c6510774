// Receiving datagrams and waiting for sockets: one datagram or a batch, with the interface each arrived
// on, the system's drop count and receive buffer limit, and waits on several sockets and a wake-up.
#pragma once

#include <cstdint>
#include <vector>

#include "sockets.h"

namespace platform {

// One datagram into buf. Returns its byte count, or SOCKET_ERROR with last_socket_error() set; a datagram
// longer than len fails with ErrorKind::message_too_long (and is consumed) on every platform.
int receive_datagram(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen);

// receive_datagram, and the IPv4 address of the local interface the datagram arrived on (INADDR_ANY when
// the system does not say).
int receive_datagram_on(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen, in_addr* arrived_on);

// receive_datagram, and the index of the local interface the datagram arrived on (0 when the system does
// not say).
int receive_datagram_on_index(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen,
                              unsigned* interface_index);

// One datagram of a batch receive, into a buffer of the caller's.
struct DatagramSlot {
  char* data = nullptr;  // `capacity` bytes, the caller's
  int capacity = 0;
  int size = 0;                  // bytes received; more than `capacity` when it did not fit (then consumed)
  sockaddr_in from{};            // the sender; all zero when it was not IPv4
  unsigned interface_index = 0;  // the local interface it arrived on; 0 when the system did not say
};

// Receives up to `count` queued datagrams into `slots`, in arrival order, in one system call where the
// system has one (Linux: recvmmsg). How many, 0 when none is queued; SOCKET_ERROR, with
// last_socket_error() set, when the receive failed before any came. The socket must be non-blocking.
int receive_datagrams(SOCKET sock, DatagramSlot* slots, int count);

// Datagrams the socket has dropped since it was opened, its receive queue full (Linux: SO_MEMINFO's
// count); 0 where the system does not count them.
std::uint64_t dropped_datagrams(SOCKET sock);

// The largest receive buffer an unprivileged program may ask for (Linux: net.core.rmem_max); 0 when the
// system names no such limit.
int largest_receive_buffer();

// Waits until the socket has a datagram queued, `wake` (if not INVALID_SOCKET) is readable, or timeout_ms
// has passed. 1 something readable, 0 timeout, -1 error.
int wait_readable(SOCKET sock, int timeout_ms, SOCKET wake = INVALID_SOCKET);

// The same for several sockets: `ready` gets one flag per socket of `socks`, true for those with a datagram
// queued.
int wait_readable(const std::vector<SOCKET>& socks, int timeout_ms, SOCKET wake, std::vector<bool>& ready);

// Waits until the socket has room to send or `wake` is readable. 1 writable, 0 woken, -1 error.
int wait_writable(SOCKET sock, SOCKET wake);

}  // namespace platform

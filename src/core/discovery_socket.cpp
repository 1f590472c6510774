/*
 * Creates and sets up the UDP socket that discovery binds and probes on, and sizes its receive
 * buffer. initialize_socket starts the socket library, resolves the any-address at the service's
 * port and makes the socket. configure_and_bind then sets address reuse and non-blocking mode, can
 * let sibling sockets share the port, binds, and sets the multicast TTL and loopback, stopping at
 * the first failure. Each setter prints a line on success, or a failure line with the error code,
 * and returns a SocketResult. A failure reaches the caller as a Failure naming the step.
 */
#include "vantrel/discovery_socket.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "vantrel/diagnostics.h"
#include "vantrel/protocol.h"
#include "vantrel/resolve.h"

namespace {

using diag::Stream;

// Passes the int by address as the char pointer setsockopt takes, with a length of sizeof(int).
int set_int_option(SOCKET sock, int level, int option, int value) {
  return ::setsockopt(sock, level, option, reinterpret_cast<const char*>(&value), sizeof value);
}

// A setter's failure line on the error stream, for the call that just failed.
SocketResult report_failure(const char* setter, const char* call) {
  // Read before printing, so the reported code is the failed call's own.
  const int error = platform::last_socket_error();
  diag::print(Stream::err, "%s: %s() failed with error code %d\n", setter, call, error);
  return SocketResult::failure(error);
}

SocketResult bind_socket(SOCKET sock, const addrinfo* bind_address) {
  if (::bind(sock, bind_address->ai_addr, static_cast<socklen_t>(bind_address->ai_addrlen)) == SOCKET_ERROR) {
    const int error = platform::last_socket_error();
    diag::print(Stream::out, "bind() failed with error code %d\n", error);
    return SocketResult::failure(error);
  }
  // Holds the line lock across the three prints so another thread's output cannot land inside the
  // "Binding to" line.
  diag::LineGuard line;
  diag::print(Stream::out, "Binding to ");
  PrintAddress(bind_address->ai_addr, static_cast<int>(bind_address->ai_addrlen));
  diag::print(Stream::out, "\n");
  return SocketResult::ok();
}

// Everything after the socket exists; the first failing step (its line printed) and its code, if any.
std::optional<Failure> configure_and_bind(SOCKET sock, const addrinfo* bind_address, PortShare share) {
  // Address reuse and sibling sharing come before bind, because the system applies them when the
  // socket is bound.
  if (const SocketResult r = set_reuseaddr(sock, 1); r.failed)
    return failure_of(Step::address_reuse, r.error);
  if (const SocketResult r = set_non_blocking(sock, 1); r.failed)
    return failure_of(Step::non_blocking, r.error);
  // Silent, and not needed: without it the socket receives alone (see open_siblings).
  if (share == PortShare::siblings) platform::allow_siblings(sock);
  if (const SocketResult r = bind_socket(sock, bind_address); r.failed)
    return failure_of(Step::bind, r.error);
  if (const SocketResult r = set_multicast_ttl(sock, protocol::kMulticastTtl); r.failed) {
    return failure_of(Step::ttl, r.error);
  }
  if (const SocketResult r = set_multicast_loopback(sock, protocol::kMulticastLoopback); r.failed) {
    return failure_of(Step::loopback, r.error);
  }
  return std::nullopt;
}

// Records the failing step and its error for the caller.
SOCKET failed(Failure* failure, const Failure& what) {
  // failure may be null when the caller wants no detail. Either way the result is INVALID_SOCKET,
  // so each failing path can return this call directly.
  if (failure != nullptr) *failure = what;
  return INVALID_SOCKET;
}

}  // namespace

SOCKET initialize_socket(const char* service, Failure* failure, PortShare share) {
  if (const int error = platform::socket_library_start(); error != 0) {
    diag::print(Stream::out, "WSAStartup failed\n");
    return failed(failure, failure_of(Step::socket_library, error));
  }
  addrinfo* bind_address = ResolveAddress("0.0.0.0", service, AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (bind_address == nullptr) {
    const int error = platform::last_socket_error();
    diag::print(Stream::err, "Unable to convert bind address: Error %d\n", error);
    return failed(failure, failure_of(Step::bind_address, error));
  }
  SOCKET sock = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (sock == INVALID_SOCKET) {
    const int error = platform::last_socket_error();
    diag::print(Stream::out, "socket() failed with with error code %d\n", error);
    freeaddrinfo(bind_address);
    return failed(failure, failure_of(Step::socket, error));
  }
  diag::print(Stream::out, "socket handle = 0x%llu\n", static_cast<unsigned long long>(sock));
  const std::optional<Failure> configure_failure = configure_and_bind(sock, bind_address, share);
  // Freed on both exits after configure_and_bind; the socket() failure path frees it too.
  freeaddrinfo(bind_address);
  if (configure_failure) {
    platform::close_socket(sock);  // the caller never sees it, so it must not outlive this call
    return failed(failure, *configure_failure);
  }
  return sock;
}

SocketResult set_reuseaddr(SOCKET sock, int value) {
  if (set_int_option(sock, SOL_SOCKET, SO_REUSEADDR, value) == SOCKET_ERROR) {
    return report_failure("set_reuseaddr", "setsockopt");
  }
  diag::print(Stream::out, "Setting multicast reuseaddr to: %d\n", value);
  return SocketResult::ok();
}

SocketResult set_non_blocking(SOCKET sock, unsigned int value) {
  if (platform::set_non_blocking(sock, value) == SOCKET_ERROR)
    return report_failure("set_non_blocking", "ioctlsocket");
  diag::print(Stream::out, "Setting multicast non blocking to: %u\n", value);
  return SocketResult::ok();
}

SocketResult set_multicast_ttl(SOCKET sock, int value) {
  if (set_int_option(sock, IPPROTO_IP, IP_MULTICAST_TTL, value) == SOCKET_ERROR) {
    return report_failure("set_multicast_ttl", "setsockopt");
  }
  diag::print(Stream::out, "Set multicast ttl to: %d\n", value);
  return SocketResult::ok();
}

SocketResult set_multicast_loopback(SOCKET sock, int value) {
  if (set_int_option(sock, IPPROTO_IP, IP_MULTICAST_LOOP, value) == SOCKET_ERROR) {
    return report_failure("set_multicast_loopback", "setsockopt");
  }
  diag::print(Stream::out, "Setting multicast loopback to: %d\n", value);
  return SocketResult::ok();
}

// Returns the larger of the wanted size and the system's unprivileged ceiling. The ceiling is
// first capped at half of INT_MAX so that the system's doubling cannot overflow an int. For
// example, with 4 MiB wanted and a 200 KiB ceiling it asks for 4 MiB; with a 16 MiB ceiling it
// asks for 16 MiB.
int receive_buffer_to_ask(int wanted_bytes) {
  // As much as an unprivileged program may have, when the system allows more than is wanted. Never
  // SO_RCVBUFFORCE: it needs a privilege that users do not run with. The system doubles what is asked.
  const int allowed = std::min(platform::largest_receive_buffer(), std::numeric_limits<int>::max() / 2);
  return std::max(wanted_bytes, allowed);
}

int enlarge_receive_buffer(SOCKET sock, int wanted_bytes) {
  const int asked = receive_buffer_to_ask(wanted_bytes);
  int granted = 0;
  socklen_t length = sizeof granted;
  // Reads back what was granted, since that can differ from what was asked. It returns -1 if
  // either call fails, so callers must treat a non-positive size as unknown.
  if (set_int_option(sock, SOL_SOCKET, SO_RCVBUF, asked) == SOCKET_ERROR ||
      ::getsockopt(sock, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &length) == SOCKET_ERROR) {
    return -1;
  }
  return granted;
}

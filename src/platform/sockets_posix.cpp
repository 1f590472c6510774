// Sockets on POSIX (Linux): options, memberships and the helper sockets beyond the membership cap,
// sending, sibling sockets on one port, the wake-up pair.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

#include "sockets.h"

namespace platform {

int socket_library_start() {
  return 0;
}
void socket_library_stop() {}

namespace {

// Linux caps the memberships of one socket (net.ipv4.igmp_max_memberships, 20 by default). A socket bound
// to the port still receives the group's datagrams for memberships that another socket of the process
// holds (IP_MULTICAST_ALL is on by default), so further joins go to unbound helper sockets.
// Guarded by helpers_mutex: the helpers of each primary socket, closed together with it.
std::mutex helpers_mutex;
std::map<SOCKET, std::vector<SOCKET>> membership_helpers;

int join_on(SOCKET sock, const ip_mreq& request) {
  return ::setsockopt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
}

int join_on_helper(SOCKET primary, const ip_mreq& request) {
  std::lock_guard lock(helpers_mutex);
  std::vector<SOCKET>& helpers = membership_helpers[primary];
  for (const SOCKET helper : helpers) {
    if (join_on(helper, request) == 0) return 0;
    if (errno != ENOBUFS) return SOCKET_ERROR;
  }
  const SOCKET helper = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (helper < 0) return SOCKET_ERROR;
  if (join_on(helper, request) != 0) {
    const int error = errno;
    ::close(helper);
    errno = error;
    return SOCKET_ERROR;
  }
  helpers.push_back(helper);
  return 0;
}

int leave_on(SOCKET sock, const ip_mreqn& request) {
  return ::setsockopt(sock, IPPROTO_IP, IP_DROP_MEMBERSHIP, &request, sizeof request);
}

int leave_on_helpers(SOCKET primary, const ip_mreqn& request) {
  std::lock_guard lock(helpers_mutex);
  const auto found = membership_helpers.find(primary);
  if (found == membership_helpers.end()) return SOCKET_ERROR;
  for (const SOCKET helper : found->second) {
    if (leave_on(helper, request) == 0) return 0;
  }
  return SOCKET_ERROR;
}

void close_helpers(SOCKET primary) {
  std::lock_guard lock(helpers_mutex);
  const auto found = membership_helpers.find(primary);
  if (found == membership_helpers.end()) return;
  for (const SOCKET helper : found->second) ::close(helper);
  membership_helpers.erase(found);
}

}  // namespace

int close_socket(SOCKET sock) {
  if (sock == INVALID_SOCKET) return 0;
  close_helpers(sock);
  return ::close(sock) == 0 ? 0 : SOCKET_ERROR;
}

int add_membership(SOCKET sock, const ip_mreq& request) {
  if (join_on(sock, request) == 0) return 0;
  if (errno != ENOBUFS) return SOCKET_ERROR;
  return join_on_helper(sock, request);
}

int drop_membership(SOCKET sock, const ip_mreq& request, unsigned interface_index) {
  ip_mreqn by_index{};
  by_index.imr_multiaddr = request.imr_multiaddr;
  by_index.imr_address = request.imr_interface;
  by_index.imr_ifindex = static_cast<int>(interface_index);  // wins over the address when set
  if (leave_on(sock, by_index) == 0) return 0;
  const int error = errno;  // the primary's answer is the one worth reporting
  if (leave_on_helpers(sock, by_index) == 0) return 0;
  errno = error;
  return SOCKET_ERROR;
}

int set_non_blocking(SOCKET sock, unsigned long enabled) {
  const int flags = ::fcntl(sock, F_GETFL, 0);
  if (flags < 0) return SOCKET_ERROR;
  const int wanted = enabled != 0 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(sock, F_SETFL, wanted) == 0 ? 0 : SOCKET_ERROR;
}

int send_datagram(SOCKET sock, const char* data, std::size_t size, const sockaddr* to, int tolen) {
  const ssize_t sent = ::sendto(sock, data, size, 0, to, static_cast<socklen_t>(tolen));
  return sent < 0 ? SOCKET_ERROR : static_cast<int>(sent);
}

int ignore_icmp_errors(SOCKET) {
  return 0;  // an unconnected socket without IP_RECVERR reports none
}

int enable_arrival_interface(SOCKET sock) {
  const int on = 1;
  return ::setsockopt(sock, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0 ? 0 : SOCKET_ERROR;
}

int allow_siblings(SOCKET sock) {
  const int on = 1;
  return ::setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0 ? 0 : SOCKET_ERROR;
}

namespace {

// One sibling socket, bound to `where`; INVALID_SOCKET when any step fails.
SOCKET open_one_beside(const sockaddr_in& where, int receive_buffer) {
  const SOCKET sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  if (sock < 0) return INVALID_SOCKET;
  const int on = 1;
  const int off = 0;
  // IP_MULTICAST_ALL off: only the first socket takes the group's datagrams, once each.
  const bool ready = ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                     ::setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0 &&
                     ::setsockopt(sock, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) == 0 &&
                     ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer) == 0 &&
                     enable_arrival_interface(sock) == 0 &&
                     ::bind(sock, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
  if (ready) return sock;
  ::close(sock);
  return INVALID_SOCKET;
}

}  // namespace

std::vector<SOCKET> open_siblings(SOCKET sock, int count, int receive_buffer) {
  std::vector<SOCKET> opened;
  sockaddr_in where{};
  socklen_t length = sizeof where;
  if (::getsockname(sock, reinterpret_cast<sockaddr*>(&where), &length) != 0 || where.sin_family != AF_INET)
    return opened;
  for (int i = 0; i < count; ++i) {
    const SOCKET beside = open_one_beside(where, receive_buffer);
    if (beside == INVALID_SOCKET) break;
    opened.push_back(beside);
  }
  return opened;
}

bool open_wake_pair(SOCKET (&pair)[2]) {
  if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) == 0) return true;
  pair[0] = pair[1] = INVALID_SOCKET;
  return false;
}

void close_wake_pair(SOCKET (&pair)[2]) {
  for (SOCKET& end : pair) {
    close_socket(end);
    end = INVALID_SOCKET;
  }
}

void send_wake(SOCKET writer) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t sent = ::send(writer, &byte, 1, MSG_DONTWAIT);
}

}  // namespace platform

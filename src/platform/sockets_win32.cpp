// Sockets on Windows (Winsock 2): options, memberships, sending, the ICMP error reports, the wake-up pair
// made of two loopback sockets.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mswsock.h>
#include <windows.h>

#include <climits>
#include <vector>

#include "sockets.h"

namespace platform {

int socket_library_start() {
  WSADATA data{};
  return ::WSAStartup(MAKEWORD(1, 1), &data);
}

void socket_library_stop() {
  ::WSACleanup();
}

int close_socket(SOCKET sock) {
  if (sock == INVALID_SOCKET) return 0;
  return ::closesocket(sock);
}

int add_membership(SOCKET sock, const ip_mreq& request) {
  return ::setsockopt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&request),
                      sizeof request);
}

int drop_membership(SOCKET sock, const ip_mreq& request, unsigned) {
  // Winsock names the interface by its address only.
  return ::setsockopt(sock, IPPROTO_IP, IP_DROP_MEMBERSHIP, reinterpret_cast<const char*>(&request),
                      sizeof request);
}

int set_non_blocking(SOCKET sock, unsigned long enabled) {
  u_long mode = enabled;
  // FIONBIO is an unsigned code that the call takes as a long.
  return ::ioctlsocket(sock, static_cast<long>(FIONBIO), &mode);
}

int send_datagram(SOCKET sock, const char* data, std::size_t size, const sockaddr* to, int tolen) {
  if (size > static_cast<std::size_t>(INT_MAX)) {
    ::WSASetLastError(WSAEMSGSIZE);
    return SOCKET_ERROR;
  }
  return ::sendto(sock, data, static_cast<int>(size), 0, to, tolen);
}

namespace {

// One of the SIO_UDP_*RESET switches, turned off.
int switch_off(SOCKET sock, DWORD control) {
  BOOL on = FALSE;
  DWORD returned = 0;
  return ::WSAIoctl(sock, control, &on, sizeof on, nullptr, 0, &returned, nullptr, nullptr);
}

}  // namespace

int ignore_icmp_errors(SOCKET sock) {
  // Otherwise a port-unreachable for a datagram we sent, a forged one too, fails the next receive.
  if (switch_off(sock, SIO_UDP_CONNRESET) != 0) return SOCKET_ERROR;
#ifdef SIO_UDP_NETRESET
  if (switch_off(sock, SIO_UDP_NETRESET) != 0) return SOCKET_ERROR;  // a TTL expired in transit
#endif
  return 0;
}

int enable_arrival_interface(SOCKET sock) {
  const DWORD on = 1;
  return ::setsockopt(sock, IPPROTO_IP, IP_PKTINFO, reinterpret_cast<const char*>(&on), sizeof on);
}

int allow_siblings(SOCKET) {
  ::WSASetLastError(WSAEOPNOTSUPP);
  return SOCKET_ERROR;
}

std::vector<SOCKET> open_siblings(SOCKET, int, int) {
  return {};
}

bool open_wake_pair(SOCKET (&pair)[2]) {
  pair[0] = pair[1] = INVALID_SOCKET;
  if (socket_library_start() != 0) return false;
  // Windows has no socketpair: two UDP sockets on the loopback interface, the writer connected to the
  // reader, make one.
  pair[0] = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  pair[1] = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  const bool made = pair[0] != INVALID_SOCKET && pair[1] != INVALID_SOCKET &&
                    ::bind(pair[0], reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                    ::getsockname(pair[0], reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                    ::connect(pair[1], reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                    set_non_blocking(pair[0], 1) == 0 && set_non_blocking(pair[1], 1) == 0;
  if (made) return true;
  for (SOCKET& end : pair) {
    close_socket(end);
    end = INVALID_SOCKET;
  }
  socket_library_stop();
  return false;
}

void close_wake_pair(SOCKET (&pair)[2]) {
  const bool open = pair[0] != INVALID_SOCKET;
  for (SOCKET& end : pair) {
    close_socket(end);
    end = INVALID_SOCKET;
  }
  if (open) socket_library_stop();  // the start that open_wake_pair made
}

void send_wake(SOCKET writer) {
  const char byte = 1;
  ::send(writer, &byte, 1, 0);
}

}  // namespace platform

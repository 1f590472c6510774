// The reference for the burst benchmark: what this machine can receive. One socket with the options the
// tools set (port 5556 shared, the group joined on every interface, the probe sent through each), then a
// plain receive loop: no decoding, no list, no output per datagram. Written on the system's calls alone,
// so that the reference stays the same whatever the tools' own receive path becomes.
//
//   reference_receiver [--default-buffer] [--quiet-ms MS]
// Prints: "received N datagrams, last at T ms after the probe, first at F ms, receive buffer B bytes".
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned short kPort = 5556;
constexpr int kTtl = 8;
constexpr int kLargestReply = 2048;
constexpr int kWantedReceiveBuffer = 16 * 1024 * 1024;  // as the tools ask

bool set_int(int sock, int level, int name, int value) {
  return ::setsockopt(sock, level, name, &value, sizeof value) == 0;
}

// As the tools: the larger of what they want and what an unprivileged program may have; the system caps
// it (and doubles it). Under rcvbuf_cap.so, the stock cap.
int raise_receive_buffer(int sock) {
  int allowed = 0;
  std::ifstream("/proc/sys/net/core/rmem_max") >> allowed;
  set_int(sock, SOL_SOCKET, SO_RCVBUF, std::max(kWantedReceiveBuffer, allowed));
  int granted = 0;
  socklen_t length = sizeof granted;
  ::getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  return granted;
}

int open_socket() {
  const int sock = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(kPort);
  if (sock < 0 || !set_int(sock, SOL_SOCKET, SO_REUSEADDR, 1) ||
      ::bind(sock, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
      !set_int(sock, IPPROTO_IP, IP_MULTICAST_TTL, kTtl) ||
      !set_int(sock, IPPROTO_IP, IP_MULTICAST_LOOP, 0) ||
      ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK) != 0) {
    return -1;
  }
  return sock;
}

// The addresses of the interfaces the tools use: up, multicast-capable, not loopback, with IPv4.
std::vector<in_addr> interface_addresses() {
  std::vector<in_addr> addresses;
  ifaddrs* all = nullptr;
  if (::getifaddrs(&all) != 0) return addresses;
  for (const ifaddrs* entry = all; entry != nullptr; entry = entry->ifa_next) {
    const unsigned flags = entry->ifa_flags;
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (flags & IFF_UP) == 0 ||
        (flags & IFF_MULTICAST) == 0 || (flags & IFF_LOOPBACK) != 0) {
      continue;
    }
    sockaddr_in address{};
    std::memcpy(&address, entry->ifa_addr, sizeof address);
    addresses.push_back(address.sin_addr);
  }
  ::freeifaddrs(all);
  return addresses;
}

void join_and_probe(int sock) {
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(kPort);
  ::inet_pton(AF_INET, "224.0.0.120", &group.sin_addr);
  const std::vector<in_addr> interfaces = interface_addresses();
  for (const in_addr& address : interfaces) {
    const ip_mreq request{group.sin_addr, address};
    ::setsockopt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
  }
  const char probe = 0x00;
  for (const in_addr& address : interfaces) {
    ::setsockopt(sock, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address);
    ::sendto(sock, &probe, 1, 0, reinterpret_cast<const sockaddr*>(&group), sizeof group);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool raise_buffer = true;
  int quiet_ms = 1000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--default-buffer") == 0) raise_buffer = false;
    if (std::strcmp(argv[i], "--quiet-ms") == 0 && i + 1 < argc) quiet_ms = std::stoi(argv[++i]);
  }
  const int sock = open_socket();
  if (sock < 0) {
    std::perror("reference_receiver: cannot open the socket on port 5556");
    return 2;
  }
  int buffer_size = 0;
  if (raise_buffer) {
    buffer_size = raise_receive_buffer(sock);
  } else {
    socklen_t length = sizeof buffer_size;
    ::getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &buffer_size, &length);
  }
  join_and_probe(sock);
  const auto probed = std::chrono::steady_clock::now();

  long received = 0;
  auto first = probed;
  auto last = probed;
  static char buffer[kLargestReply];
  pollfd ready{sock, POLLIN, 0};
  while (::poll(&ready, 1, quiet_ms) == 1) {
    if (received == 0) first = std::chrono::steady_clock::now();  // outside the receive loop below
    sockaddr_storage from{};
    socklen_t fromlen = sizeof from;
    while (::recvfrom(sock, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromlen) >= 0) {
      ++received;
      fromlen = sizeof from;
    }
    last = std::chrono::steady_clock::now();
  }
  const double last_ms = std::chrono::duration<double, std::milli>(last - probed).count();
  const double first_ms = std::chrono::duration<double, std::milli>(first - probed).count();
  std::printf(
      "received %ld datagrams, last at %.1f ms after the probe, first at %.1f ms, receive buffer %d bytes\n",
      received, last_ms, first_ms, buffer_size);
  ::close(sock);
  return 0;
}

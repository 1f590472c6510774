#include "device_socket.h"

#include <algorithm>
#include <cstring>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "vantrel/protocol.h"

namespace {

int set_int(SOCKET sock, int level, int option, int value) {
  return ::setsockopt(sock, level, option, reinterpret_cast<const char*>(&value), sizeof value);
}

std::string reason(const char* what) {
  return std::string(what) + ": " + platform::error_text(platform::last_socket_error());
}

// Room for a large burst on its way out: beyond the system's cap where we may (root), else up to it.
void enlarge_send_buffer(SOCKET sock) {
  constexpr int kWanted = 16 * 1024 * 1024;
#ifdef SO_SNDBUFFORCE
  if (set_int(sock, SOL_SOCKET, SO_SNDBUFFORCE, kWanted) == 0) return;
#endif
  set_int(sock, SOL_SOCKET, SO_SNDBUF, kWanted);
}

// What every socket that sends replies needs: group replies with the discoverer's TTL; loopback off, so
// that our own replies never reach us (or a discoverer in this namespace, just as on a real device);
// non-blocking, so that a full send queue is waited for with a stop still heard; room for a burst.
bool prepare_sending(SOCKET sock, std::string& error) {
  if (set_int(sock, IPPROTO_IP, IP_MULTICAST_TTL, protocol::kMulticastTtl) != 0 ||
      set_int(sock, IPPROTO_IP, IP_MULTICAST_LOOP, 0) != 0) {
    error = reason("cannot set the multicast options");
    return false;
  }
  if (platform::set_non_blocking(sock, 1) != 0) {
    error = reason("cannot make the socket non-blocking");
    return false;
  }
  enlarge_send_buffer(sock);
  return true;
}

bool bind_to(SOCKET sock, unsigned short port) {
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(port);
  return ::bind(sock, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
}

bool bind_port(SOCKET sock, std::string& error) {
  if (set_int(sock, SOL_SOCKET, SO_REUSEADDR, 1) != 0 ||
      !bind_to(sock, static_cast<unsigned short>(std::stoi(protocol::kService)))) {
    error = reason("cannot bind UDP port 5556");
    return false;
  }
  if (platform::enable_arrival_interface(sock) != 0) {
    error = reason("cannot set the multicast options");
    return false;
  }
  return prepare_sending(sock, error);
}

// Many sending sockets may pass a desktop's default limit of 1,024 descriptors: lift it as far as the
// system lets us.
void allow_descriptors_for(int senders) {
#ifndef _WIN32
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = static_cast<rlim_t>(senders) + 64;  // and the few the program has besides
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
#else
  (void)senders;
#endif
}

// Sending sockets beyond the first, each on a port of the system's choosing.
bool open_senders(DeviceSocket& device, int senders, std::string& error) {
  allow_descriptors_for(senders);
  for (int i = 1; i < senders; ++i) {
    const SOCKET sock = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (sock == INVALID_SOCKET) {
      error = reason(
          ("cannot open sending socket " + std::to_string(i + 1) + " of " + std::to_string(senders)).c_str());
      return false;
    }
    device.senders.push_back(sock);
    if (!bind_to(sock, 0)) {
      error = reason("cannot bind a sending socket");
      return false;
    }
    if (!prepare_sending(sock, error)) return false;
  }
  return true;
}

// The interfaces as the system lists them. A simulator is often started the moment its namespace is made,
// and Wine's listing has failed then, while the interfaces were still coming up: a few tries, a moment
// apart, before giving up.
bool list_interfaces(std::vector<platform::Adapter>& adapters) {
  constexpr int kTries = 10;
  constexpr unsigned kPauseMs = 100;
  for (int tried = 1;; ++tried) {
    if (platform::list_adapters(adapters)) return true;
    if (tried == kTries) return false;
    platform::sleep_ms(kPauseMs);
  }
}

bool join_everywhere(DeviceSocket& device, std::string& error) {
  std::vector<platform::Adapter> adapters;
  if (!list_interfaces(adapters)) {
    error = reason("cannot list the network interfaces");
    return false;
  }
  ip_mreq request{};
  ::inet_pton(AF_INET, protocol::kGroupAddress, &request.imr_multiaddr);
  for (const platform::Adapter& adapter : adapters) {
    if (!adapter.has_ipv4()) continue;
    ::inet_pton(AF_INET, adapter.ipv4.c_str(), &request.imr_interface);
    if (platform::add_membership(device.sock, request) != 0) {
      error = reason(("cannot join 224.0.0.120 on " + adapter.name).c_str());
      return false;
    }
    device.interfaces.push_back(request.imr_interface);
  }
  if (device.interfaces.empty()) {
    error = "no network interface with an IPv4 address is up";
    return false;
  }
  return true;
}

}  // namespace

bool open_device_socket(DeviceSocket& device, int senders, std::string& error) {
  device.sock = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (device.sock == INVALID_SOCKET) {
    error = reason("cannot create a UDP socket");
    return false;
  }
  device.senders.push_back(device.sock);
  if (bind_port(device.sock, error) && join_everywhere(device, error) &&
      open_senders(device, senders, error)) {
    return true;
  }
  close_device_socket(device);
  return false;
}

void close_device_socket(DeviceSocket& device) {
  for (const SOCKET sock : device.senders) {
    if (sock != device.sock) platform::close_socket(sock);
  }
  platform::close_socket(device.sock);
  device.senders.clear();
  device.sock = INVALID_SOCKET;
}

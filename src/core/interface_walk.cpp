/*
 * Joins the multicast group, or sends the probe, through each adapter that has an IPv4 address.
 * do_for_each_interface lists the adapters and hands each IPv4 one to an action such as
 * join_interface or send_to_interface. Each action resolves the interface text, does its socket
 * step and frees the address list. Sending sets the socket's outgoing interface and then sends as
 * one locked pair. Every failure prints a line and returns the platform code read right after the
 * failing call.
 */
#include "vantrel/interface_walk.h"

#include <mutex>
#include <string>
#include <vector>

#include "vantrel/diagnostics.h"
#include "vantrel/protocol.h"
#include "vantrel/resolve.h"

namespace {

using diag::Stream;

// Precondition: `info` comes from an AF_INET resolution, so its ai_addr really is a sockaddr_in.
const sockaddr_in& ipv4_of(const addrinfo* info) {
  return *reinterpret_cast<const sockaddr_in*>(info->ai_addr);
}

addrinfo* resolve_interface(const char* ifaddr, const char* service) {
  return ResolveAddress(ifaddr, service, AF_INET, SOCK_DGRAM, IPPROTO_UDP);
}

// The failure of resolve_interface, with its line; the code as the resolver left it.
SocketResult unresolved_interface(const char* ifaddr) {
  // Read before printing, so that the print cannot alter the code the caller sees.
  const int error = platform::last_socket_error();
  diag::print(Stream::err, "Unable to convert interface address '%s': Error %d\n", ifaddr, error);
  return SocketResult::failure(error);
}

void print_address_line(const char* lead_in, const addrinfo* address) {
  // Holds the line lock so that the three prints stay one line amid other threads' output.
  diag::LineGuard line;
  diag::print(Stream::out, "%s", lead_in);
  PrintAddress(address->ai_addr, static_cast<int>(address->ai_addrlen));
  diag::print(Stream::out, "\n");
}

SocketResult send_probe(SOCKET sock, const addrinfo* group) {
  if (::sendto(sock, protocol::kProbe, sizeof protocol::kProbe, 0, group->ai_addr,
               static_cast<socklen_t>(group->ai_addrlen)) == SOCKET_ERROR) {
    const int error = platform::last_socket_error();
    diag::print(Stream::out, "sendto() failed with error code %d\n", error);
    return SocketResult::failure(error);
  }
  return SocketResult::ok();
}

// Guards the socket's outgoing-interface setting from one "set interface, send" pair to the next, across
// every thread that sends probes.
std::mutex send_pair_mutex;

}  // namespace

void do_for_each_interface(SOCKET sock, addrinfo* group, const char* service, InterfaceAction action) {
  std::vector<platform::Adapter> adapters;
  // When the adapters cannot be listed, nothing is joined or sent and no failure is reported.
  if (!platform::list_adapters(adapters)) return;
  for (platform::Adapter& adapter : adapters) {
    if (!adapter.has_ipv4()) continue;  // no address: nothing to join or send through
    action(sock, group, adapter.ipv4.data(), service);
  }
}

SocketResult join_interface(SOCKET sock, const addrinfo* group, char* ifaddr, const char* service) {
  addrinfo* iface = resolve_interface(ifaddr, service);
  // ResolveAddress has already printed its own line; this adds the interface's line and returns
  // the code.
  if (iface == nullptr) return unresolved_interface(ifaddr);
  const SocketResult joined = join_multicast_group(sock, group, iface);
  // Freed whatever the outcome of the join, which has already copied the addresses it needs.
  freeaddrinfo(iface);
  return joined;
}

SocketResult send_to_interface(SOCKET sock, const addrinfo* group, char* ifaddr, const char* service) {
  addrinfo* iface = resolve_interface(ifaddr, service);
  if (iface == nullptr) return unresolved_interface(ifaddr);
  SocketResult sent;
  {
    // Without the lock, another thread could set a different interface between this set and the
    // send, and the probe would leave by the wrong interface.
    std::lock_guard pair(send_pair_mutex);
    sent = set_send_interface(sock, iface);
    // The probe is sent only if the interface was set.
    if (!sent.failed) sent = send_probe(sock, group);
  }
  freeaddrinfo(iface);
  return sent;
}

SocketResult join_multicast_group(SOCKET sock, const addrinfo* group, const addrinfo* iface) {
  ip_mreq request{};
  // Both `group` and `iface` must be IPv4 lists.
  request.imr_multiaddr = ipv4_of(group).sin_addr;
  request.imr_interface = ipv4_of(iface).sin_addr;
  if (platform::add_membership(sock, request) == SOCKET_ERROR) {
    const int error = platform::last_socket_error();
    diag::print(Stream::out, "join_multicast_group: setsockopt failed with error code %d\n", error);
    return SocketResult::failure(error);
  }
  print_address_line("Joined group: ", group);
  return SocketResult::ok();
}

SocketResult set_send_interface(SOCKET sock, const addrinfo* iface) {
  const in_addr address = ipv4_of(iface).sin_addr;
  if (::setsockopt(sock, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&address),
                   sizeof address) == SOCKET_ERROR) {
    const int error = platform::last_socket_error();
    diag::print(Stream::out, "setsockopt() failed with error code %d\n", error);
    return SocketResult::failure(error);
  }
  print_address_line("Set sending interface to: ", iface);
  return SocketResult::ok();
}

#include "vantrel/discovery_endpoint.h"

#include <algorithm>
#include <string>

#include "vantrel/diagnostics.h"
#include "vantrel/discovery_socket.h"
#include "vantrel/interface_walk.h"
#include "vantrel/port_sharing.h"
#include "vantrel/protocol.h"
#include "vantrel/resolve.h"

namespace {

Failure interface_failure(Step step, const platform::Adapter& adapter, int code) {
  Failure failure = failure_of(step, code);
  failure.interface_label = adapter.label;
  failure.interface_address = adapter.ipv4;
  failure.interface_chosen = adapter.index == 0;  // named by the user, by its address
  return failure;
}

}  // namespace

std::optional<Failure> addressed_interfaces(std::vector<platform::Adapter>& out) {
  out.clear();
  if (!platform::list_adapters(out)) {
    return failure_of(Step::list_interfaces, platform::last_socket_error());
  }
  out = with_ipv4(std::move(out));
  return std::nullopt;
}

std::vector<platform::Adapter> with_ipv4(std::vector<platform::Adapter> adapters) {
  std::erase_if(adapters, [](const platform::Adapter& adapter) { return !adapter.has_ipv4(); });
  return adapters;
}

std::optional<Failure> DiscoveryEndpoint::open() {
  close();
  // Another program of this user on the port (a second copy of the tool): this run, the newest, binds
  // without sharing the port and without siblings, so that the system gives it the unicast answers whole
  // (to the socket bound last) rather than spreading them over both programs' sockets by sender. Answers
  // sent to the group still reach both.
  const platform::PortHolders holders = platform::udp_port_holders(protocol::kPort);
  const PortShare share = holders.this_user ? PortShare::newest_alone : PortShare::siblings;
  port_free_at_open_ = holders.none;
  Failure failure;
  sock_ = initialize_socket(protocol::kService, &failure, share);
  if (sock_ == INVALID_SOCKET) {
    // Windows reports an exclusive holder and a refusing policy with the same code: the holder tells.
    if (failure.step == Step::bind) failure.port_held = !discovery_port_users().empty();
    return failure;
  }
  // Room for a burst of thousands of replies while they are being shown.
  receive_buffer_ = enlarge_receive_buffer(sock_, kWantedReceiveBuffer);
  if (share == PortShare::siblings) open_siblings();
  ignore_icmp_errors();
  // Before the first probe: the system notes a datagram's arrival interface only if asked when it is
  // queued, and the first answers may be queued before anyone receives.
  platform::enable_arrival_interface(sock_);
  group_ = ResolveAddress(protocol::kGroupAddress, protocol::kService, AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (group_ == nullptr) {
    const int error = platform::last_socket_error();
    diag::print(diag::Stream::err, "Unable to convert multicast address '%s': Error %d\n",
                protocol::kGroupAddress, error);
    close();
    return failure_of(Step::group_address, error);
  }
  return std::nullopt;
}

// Where the system caps each socket's receive buffer below what is wanted, further sockets on the port
// get one each: a stock desktop's cap holds about 500 small replies, sixteen of them 8,000.
void DiscoveryEndpoint::open_siblings() {
  int sockets = wanted_sockets_;
  if (sockets == 0 && receive_buffer_ > 0) {
    const int wanted = 2 * kWantedReceiveBuffer;  // as the system counts it: doubled
    sockets = std::min(kMostSockets, (wanted + receive_buffer_ - 1) / receive_buffer_);
  }
  if (sockets <= 1) return;
  siblings_ = platform::open_siblings(sock_, sockets - 1, receive_buffer_to_ask(kWantedReceiveBuffer));
  if (receive_buffer_ > 0) receive_buffer_ *= static_cast<int>(1 + siblings_.size());
}

// An ICMP error for a probe (a device's port closed, or a forged one) must not fail the next receive.
// Where the system refuses, such a failure is passed over by the receive loop instead: only a line.
void DiscoveryEndpoint::ignore_icmp_errors() {
  for (const SOCKET sock : receiving_sockets()) {
    if (platform::ignore_icmp_errors(sock) == SOCKET_ERROR) {
      diag::print(diag::Stream::out, "ignore_icmp_errors: WSAIoctl() failed with error code %d\n",
                  platform::last_socket_error());
    }
  }
}

std::vector<SOCKET> DiscoveryEndpoint::receiving_sockets() const {
  std::vector<SOCKET> sockets;
  if (sock_ == INVALID_SOCKET) return sockets;
  sockets.push_back(sock_);
  sockets.insert(sockets.end(), siblings_.begin(), siblings_.end());
  return sockets;
}

void DiscoveryEndpoint::close() {
  if (group_ != nullptr) freeaddrinfo(group_);
  group_ = nullptr;
  joined_.clear();  // closing the socket ends its memberships
  for (const SOCKET sock : siblings_) platform::close_socket(sock);
  siblings_.clear();
  if (sock_ != INVALID_SOCKET) {
    platform::close_socket(sock_);
    platform::socket_library_stop();  // the start that initialize_socket made
  }
  sock_ = INVALID_SOCKET;
  receive_buffer_ = -1;
}

bool DiscoveryEndpoint::has_membership(const platform::Adapter& adapter) const {
  return std::any_of(joined_.begin(), joined_.end(), [&](const Membership& joined) {
    return joined.index == adapter.index && joined.address == adapter.ipv4;
  });
}

void DiscoveryEndpoint::drop(const Membership& membership) {
  ip_mreq request{};
  request.imr_multiaddr = reinterpret_cast<const sockaddr_in*>(group_->ai_addr)->sin_addr;
  ::inet_pton(AF_INET, membership.address.c_str(), &request.imr_interface);
  // An interface that is gone took its membership with it: nothing is left to drop then.
  platform::drop_membership(sock_, request, membership.index);
}

WalkOutcome DiscoveryEndpoint::join(const std::vector<platform::Adapter>& interfaces) {
  WalkOutcome outcome;
  if (!is_open()) return outcome;
  // Gone, or joined under an address the interface no longer has.
  std::erase_if(joined_, [&](const Membership& joined) {
    const bool listed = std::any_of(interfaces.begin(), interfaces.end(), [&](const platform::Adapter& a) {
      return a.index == joined.index && a.ipv4 == joined.address;
    });
    if (!listed) drop(joined);
    return !listed;
  });
  for (const platform::Adapter& adapter : interfaces) {
    if (has_membership(adapter)) {
      outcome.worked_on(adapter);
      continue;
    }
    std::string address = adapter.ipv4;  // the core's walk takes a writable text
    const SocketResult joined = join_interface(sock_, group_, address.data(), protocol::kService);
    // Held already: an address the user named again, or one that was away and came back.
    if (joined.failed && platform::error_kind(joined.error) != platform::ErrorKind::address_in_use) {
      outcome.failures.push_back(interface_failure(Step::join, adapter, joined.error));
      continue;
    }
    joined_.push_back({adapter.index, adapter.ipv4});
    outcome.worked_on(adapter);
  }
  return outcome;
}

WalkOutcome DiscoveryEndpoint::probe(const std::vector<platform::Adapter>& interfaces) {
  WalkOutcome outcome;
  if (!is_open()) return outcome;
  for (const platform::Adapter& adapter : interfaces) {
    std::string address = adapter.ipv4;
    const SocketResult sent = send_to_interface(sock_, group_, address.data(), protocol::kService);
    if (sent.failed) {
      outcome.failures.push_back(interface_failure(Step::probe, adapter, sent.error));
    } else {
      outcome.worked_on(adapter);
    }
  }
  return outcome;
}

// The one set-up sequence of every program that discovers: the socket with its receive buffer, the group,
// and the interfaces the group is joined on. Each step prints the lines it always printed and gives its
// failures back as values.
//
// Not locked: one thread at a time. A DiscoverySession shares one between its owner's refresh() and its
// receiving thread's set-up behind a mutex.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "platform.h"
#include "vantrel/failure.h"

// What a walk over the interfaces did.
struct WalkOutcome {
  std::size_t succeeded = 0;       // interfaces the step worked on (or was already done on)
  std::vector<std::string> names;  // their system names (Adapter::name), in walk order
  std::vector<Failure> failures;   // one per interface it failed on, in walk order

  void worked_on(const platform::Adapter& adapter) {
    ++succeeded;
    names.push_back(adapter.name);
  }
};

// The usable interfaces that have an IPv4 address, in the system's order; a failure when the system
// cannot list them.
std::optional<Failure> addressed_interfaces(std::vector<platform::Adapter>& out);

// Those of `adapters` that have an IPv4 address, in their order.
std::vector<platform::Adapter> with_ipv4(std::vector<platform::Adapter> adapters);

class DiscoveryEndpoint {
 public:
  // The most sockets that receive together: beyond sixteen capped buffers a burst of 100,000 small
  // replies met no loss in any run.
  static constexpr int kMostSockets = 16;

  // `sockets`: how many receive, the first included; 0: as many as it takes for the wanted receive
  // buffer where the system caps each socket's (at most kMostSockets), else one.
  explicit DiscoveryEndpoint(int sockets = 0) : wanted_sockets_(sockets) {}
  ~DiscoveryEndpoint() { close(); }
  DiscoveryEndpoint(const DiscoveryEndpoint&) = delete;
  DiscoveryEndpoint& operator=(const DiscoveryEndpoint&) = delete;

  // Opens the socket, asks for a large receive buffer and resolves the group. The first failure, if
  // any; the endpoint then holds nothing.
  std::optional<Failure> open();

  // Drops the memberships, closes the socket, releases the group. Safe to call twice.
  void close();

  bool is_open() const { return sock_ != INVALID_SOCKET && group_ != nullptr; }
  SOCKET socket() const { return sock_; }  // the one that joins, probes and takes the group's datagrams
  std::vector<SOCKET> receiving_sockets() const;  // it first, then its siblings
  const addrinfo* group() const { return group_; }
  // As granted, all receiving sockets together; -1 if it could not be read.
  int receive_buffer() const { return receive_buffer_; }
  // Whether open() found nobody on the port, said once: the walk right after it need not look again.
  bool take_port_free_at_open() { return std::exchange(port_free_at_open_, false); }

  // Makes the memberships match `interfaces`: joins each one not joined yet (a "Joined group" line for
  // each new join only), joins again one whose address changed, and drops the memberships of interfaces
  // that are gone. Failures are the joins that failed.
  WalkOutcome join(const std::vector<platform::Adapter>& interfaces);

  // Sends the probe through each of `interfaces`.
  WalkOutcome probe(const std::vector<platform::Adapter>& interfaces);

  std::size_t joined() const { return joined_.size(); }

 private:
  struct Membership {
    unsigned index;  // the interface, as the system numbers it; 0 for an address the user named
    std::string address;
  };
  bool has_membership(const platform::Adapter& adapter) const;
  void drop(const Membership& membership);

  void open_siblings();
  void ignore_icmp_errors();

  const int wanted_sockets_;
  SOCKET sock_ = INVALID_SOCKET;
  std::vector<SOCKET> siblings_;  // bound beside sock_, each with a receive buffer of its own
  addrinfo* group_ = nullptr;
  int receive_buffer_ = -1;
  bool port_free_at_open_ = false;
  std::vector<Membership> joined_;  // in join order
};

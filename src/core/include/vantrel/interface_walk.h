// The per-interface fan-out: join the group, and send the probe, once through every local interface that
// has an IPv4 address.
#pragma once

#include "platform.h"
#include "vantrel/socket_result.h"

// A per-interface action. `ifaddr` is the interface's IPv4 text, valid for the call only.
using InterfaceAction = SocketResult (*)(SOCKET sock, const addrinfo* group, char* ifaddr,
                                         const char* service);

// Calls `action` for every usable adapter that has an IPv4 address, in the system's order, however many
// there are. Results are ignored; when the adapter list cannot be had, nothing is called.
void do_for_each_interface(SOCKET sock, addrinfo* group, const char* service, InterfaceAction action);

// Joins `group` on the interface `ifaddr`. Failed after a line saying what failed.
SocketResult join_interface(SOCKET sock, const addrinfo* group, char* ifaddr, const char* service);

// Makes `ifaddr` the outgoing multicast interface and sends the probe to `group`. The two steps are one
// unit with respect to other sends of the process, so a probe always leaves through its own interface.
// Failed after a line saying what failed.
SocketResult send_to_interface(SOCKET sock, const addrinfo* group, char* ifaddr, const char* service);

// IP_ADD_MEMBERSHIP for group on iface; prints "Joined group: [...]", or the setsockopt failure.
SocketResult join_multicast_group(SOCKET sock, const addrinfo* group, const addrinfo* iface);

// IP_MULTICAST_IF to iface; prints "Set sending interface to: [...]", or the setsockopt failure.
SocketResult set_send_interface(SOCKET sock, const addrinfo* iface);

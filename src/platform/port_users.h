// The other processes that hold a UDP port this process uses.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// A UDP socket of another process bound to a port this process uses. The system hands each unicast
// datagram for the port to one of the sockets bound there, so such a socket may take replies meant for us.
struct PortUser {
  unsigned long process = 0;  // 0 when the system does not say
  std::string program;        // its name; empty when the system does not say
};

// Every UDP socket (IPv4 or IPv6) bound to `port` in this network namespace that belongs to another
// process, one entry per socket. False when the system cannot list its sockets; `out` then is empty.
// `own`: how many sockets this process has on the port; when the system lists no more than that, nobody
// else is there, and no process is looked at.
bool other_udp_port_users(unsigned short port, std::vector<PortUser>& out, std::size_t own = 0);

// Who holds `port` for IPv4 in this network namespace now, as far as the system's socket table says
// (IPv6 sockets take no IPv4 answer from an IPv4 socket on the port). Cheap: no look at any process.
// Windows, where ports are not shared between sockets by sender, says neither.
struct PortHolders {
  bool none = false;       // the table was read and lists no IPv4 UDP socket bound to the port
  bool this_user = false;  // an IPv4 socket of this user is bound to it
};
PortHolders udp_port_holders(unsigned short port);

}  // namespace platform

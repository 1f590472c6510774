// The interface list on POSIX: getifaddrs, gathered per interface in the kernel's index order.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "adapters.h"

namespace platform {

namespace {

struct InterfaceInfo {
  std::string name;
  unsigned flags = 0;
  std::string first_ipv4;
  std::vector<Ipv4Prefix> addresses;
};

unsigned prefix_length(const sockaddr* netmask) {
  if (netmask == nullptr || netmask->sa_family != AF_INET) return 32;
  const std::uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(netmask)->sin_addr.s_addr);
  return static_cast<unsigned>(__builtin_popcount(mask));
}

bool usable(const InterfaceInfo& info) {
  // Loopback never reaches a device; an interface that is down or cannot multicast cannot join or send.
  return (info.flags & IFF_UP) != 0 && (info.flags & IFF_LOOPBACK) == 0 && (info.flags & IFF_MULTICAST) != 0;
}

}  // namespace

bool list_adapters(std::vector<Adapter>& out) {
  out.clear();
  ifaddrs* head = nullptr;
  if (::getifaddrs(&head) != 0) return false;

  // getifaddrs gives one entry per address (and one per link); gather them per interface, keyed by the
  // kernel's index so that the list comes out in interface order. A link's entry holds its index: asking
  // the system by name costs a socket per lookup, left for an interface without one.
  std::map<std::string, unsigned, std::less<>> index_of;
  for (const ifaddrs* entry = head; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_PACKET)
      index_of[entry->ifa_name] =
          static_cast<unsigned>(reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr)->sll_ifindex);
  }
  std::map<unsigned, InterfaceInfo> by_index;
  for (const ifaddrs* entry = head; entry != nullptr; entry = entry->ifa_next) {
    const auto known = index_of.find(std::string_view(entry->ifa_name));
    const unsigned index = known != index_of.end() ? known->second : ::if_nametoindex(entry->ifa_name);
    if (index == 0) continue;
    InterfaceInfo& info = by_index[index];
    info.name = entry->ifa_name;
    info.flags = entry->ifa_flags;
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto* sin = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    info.addresses.push_back({ntohl(sin->sin_addr.s_addr), prefix_length(entry->ifa_netmask)});
    if (info.first_ipv4.empty()) {
      char text[INET_ADDRSTRLEN] = {};
      if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr) info.first_ipv4 = text;
    }
  }
  ::freeifaddrs(head);

  for (const auto& [index, info] : by_index) {
    if (!usable(info)) continue;
    out.push_back({info.name, info.first_ipv4.empty() ? std::string(Adapter::kNoIpv4) : info.first_ipv4,
                   index, info.name, info.addresses});
  }
  return true;
}

}  // namespace platform

/*
 * Builds a warning when other processes hold the discovery UDP port. discovery_port_users asks the
 * platform for the other users, leaving out own. port_sharing_warning names them, or returns an
 * empty string when there are none.
 */
#include "vantrel/port_sharing.h"

#include <cstdlib>

#include "vantrel/protocol.h"

std::string port_sharing_warning(const std::vector<platform::PortUser>& others, const std::string& us) {
  if (others.empty()) return {};
  std::string owners;
  for (const platform::PortUser& other : others) {
    std::string owner = other.program;
    if (other.process != 0)
      owner += (owner.empty() ? "process " : ", process ") + std::to_string(other.process);
    // Owners with neither a program name nor a process id are skipped. So is any owner whose text
    // already occurs in the list.
    if (owner.empty() || owners.find(owner) != std::string::npos) continue;  // one socket each is enough
    owners += (owners.empty() ? "" : "; ") + owner;
  }
  return "Another program is using UDP port " + std::string(protocol::kService) +
         (owners.empty() ? "" : " (" + owners + ")") + "; devices' answers may reach it instead of " + us +
         ".";
}

std::vector<platform::PortUser> discovery_port_users(std::size_t own) {
  std::vector<platform::PortUser> others;
  // A failed lookup gives an empty list, which means no warning rather than an error.
  if (!platform::other_udp_port_users(protocol::kPort, others, own)) others.clear();
  return others;
}

std::string check_port_sharing(const std::string& us, std::size_t own) {
  return port_sharing_warning(discovery_port_users(own), us);
}

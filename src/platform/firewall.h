// What the host's firewall says about the answers to a probe, for advice when nobody answered. Looking
// asks other programs (firewalld over D-Bus, the Windows Firewall service over COM): it may take a few
// hundred milliseconds, so callers look off the GUI thread. Each platform's look has a source of its own.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The firewall as users of the platform know it, for texts that send them to check it.
#ifdef _WIN32
inline constexpr char kFirewallName[] = "Windows Defender Firewall";
#else
inline constexpr char kFirewallName[] = "the firewall";
#endif

// What was found; everything unknown stays at its default, which asks for no particular advice.
struct FirewallFindings {
  // Linux
  bool ufw_enabled = false;        // its configuration says ENABLED=yes; its rules are root's to read
  bool firewalld_running = false;  // its D-Bus name has an owner on the system bus
  // The zone of each interface, each zone once, where firewalld told; empty when it did not.
  std::vector<std::string> firewalld_zones;
  // Zones of firewalld_zones that neither enable our service nor open the port.
  std::vector<std::string> firewalld_closed_zones;

  // Windows
  enum class Verdict { unknown, allowed, blocked };
  Verdict program_port = Verdict::unknown;  // may this program receive on the discovery port
  std::vector<std::string> blocking_rules;  // inbound rules that block this program, by name
  bool public_network = false;              // the current profile is Public, where our rule does not apply
  std::string program;                      // this program's path, for a command that names it
};

// Looks at the firewall of this host. `interfaces` are the system names of the interfaces the probe
// left through (Adapter::name): on Linux, the ones whose firewalld zones are asked about, since only
// their answers matter; Windows judges the program and the port, whatever the interface. Never fails:
// what cannot be known stays unknown.
FirewallFindings look_at_firewall(const std::vector<std::string>& interfaces);

}  // namespace platform

// The Windows Firewall's answers that the look needs, behind an interface: the COM implementation asks
// the firewall service, and tests give every answer the API can give, failures included.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "firewall.h"

namespace platform {

class WindowsFirewall {
 public:
  struct Rule {
    std::wstring name;
    std::wstring application;  // the program's path; empty for a rule of every program
    long direction = 0;        // NET_FW_RULE_DIRECTION
    long action = 0;           // NET_FW_ACTION
    bool enabled = false;
    long profiles = 0;  // NET_FW_PROFILE_TYPE2 bits
  };

  virtual ~WindowsFirewall() = default;
  // INetFwMgr::IsPortAllowed for `program` on the UDP port: S_OK and `allowed`, or the failure.
  virtual HRESULT port_allowed(const std::wstring& program, long port, bool& allowed) = 0;
  // INetFwPolicy2::get_CurrentProfileTypes.
  virtual HRESULT current_profiles(long& profiles) = 0;
  // Every rule of INetFwPolicy2::get_Rules; a rule that cannot be read is left out.
  virtual HRESULT rules(std::vector<Rule>& out) = 0;
};

// What the answers say about `program` (its full path), each failed answer left unknown.
FirewallFindings findings_from(WindowsFirewall& firewall, const std::wstring& program);

// The COM implementation, on a thread with COM started; null when the firewall's objects cannot be made.
std::unique_ptr<WindowsFirewall> open_windows_firewall();

}  // namespace platform

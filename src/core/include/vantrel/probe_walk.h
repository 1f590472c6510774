// One walk over the interfaces, at start-up and at every Refresh or probe round: the interfaces read
// afresh, the group joined on each not joined yet (and left on those that are gone), then the probe sent
// through each.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "vantrel/failure.h"
#include "vantrel/interface_snapshot.h"

struct ProbeWalk {
  std::optional<Failure> listing;         // the interfaces could not be listed
  std::size_t interfaces = 0;             // addressed interfaces walked
  std::size_t joined = 0;                 // interfaces that are members of the group after the walk
  std::size_t probed = 0;                 // interfaces the probe left through
  std::vector<std::string> probed_names;  // their system names (Adapter::name), in walk order
  std::vector<Failure> failures;          // joins and probes that failed, in walk order
  std::time_t at = 0;                     // when the probes left; the window shows its local time
  HostInterfaces host;                    // every interface of the host, for the replies that follow
  std::string port_warning;               // another program on the port, seen before the probe; empty if none
};

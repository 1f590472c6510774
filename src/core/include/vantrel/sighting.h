// A reply as the receive path hands it over: the device line it gives, what it says, and where it came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"
#include "vantrel/protocol.h"

struct Sighting {
  // The device line, the device's identity, with what the reply said in it. Its host is the sender's
  // numeric address text; empty if it could not be formatted.
  protocol::DeviceLine line;
  int bytes = 0;                 // size of the whole datagram, marker included
  std::string text;              // the datagram up to its first zero byte, for the log line
  std::uint32_t address = 0;     // the sender's IPv4 address, host byte order; 0 when not IPv4
  unsigned interface_index = 0;  // the interface it arrived on; 0 when the system did not say
  // The link it was heard on: 0 for this computer's own, otherwise the far host's (far_links.h) whose
  // interface `interface_index` names.
  std::uint16_t link = 0;
};

using SightingBatch = std::vector<Sighting>;

// Called on the receiving thread with the replies taken in one go (never empty).
using SightingSink = std::function<void(SightingBatch&&)>;

// One received datagram to a sighting: none when it gives no device line (a datagram that is not a
// reply gives none). The sender address is formatted first; when that fails the host is empty.
std::optional<Sighting> sighting_from_datagram(const char* data, std::size_t size, const sockaddr* from,
                                               int fromlen, unsigned interface_index = 0);

// The bytes a sighting holds, its strings' heap blocks included: what it takes from a memory budget
// while it waits.
std::size_t sighting_bytes(const Sighting& sighting);

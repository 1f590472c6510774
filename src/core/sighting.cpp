/*
 * Builds a Sighting from one received datagram: the sender's numeric host, the decoded device
 * line, the size, the datagram's text and, for IPv4, the sender's address. A datagram that does
 * not decode gives nothing. sighting_bytes estimates the memory one Sighting holds.
 */
#include "vantrel/sighting.h"

#include "vantrel/log_line.h"
#include "vantrel/resolve.h"

namespace {
constexpr int kHostTextSize = 64;
}  // namespace

std::optional<Sighting> sighting_from_datagram(const char* data, std::size_t size, const sockaddr* from,
                                               int fromlen, unsigned interface_index) {
  // Starts empty, so that a sender whose address cannot be formatted gives an empty host, never stale text.
  char host[kHostTextSize] = {};
  FormatAddress(from, fromlen, host, kHostTextSize);
  const std::optional<protocol::DeviceInfo> device = protocol::decode_device(data, size);
  if (!device) return std::nullopt;
  Sighting sighting;
  sighting.line = protocol::DeviceLine(host, *device);
  sighting.bytes = static_cast<int>(size);
  sighting.text = datagram_text(data, size);
  if (from->sa_family == AF_INET) {
    sighting.address = ntohl(reinterpret_cast<const sockaddr_in*>(from)->sin_addr.s_addr);
  }
  sighting.interface_index = interface_index;
  return sighting;
}

std::size_t sighting_bytes(const Sighting& sighting) {
  std::size_t bytes = sizeof sighting + sighting.line.heap_bytes();
  // A capacity above an empty string's means a heap buffer beyond sizeof; the +1 is its
  // terminator.
  if (sighting.text.capacity() > std::string().capacity()) bytes += sighting.text.capacity() + 1;
  return bytes;
}

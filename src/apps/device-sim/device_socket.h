// The simulated device's sockets: the one bound to the discovery port with address reuse (so that several
// simulators and a discoverer can share a namespace), joined to the group on every interface,
// non-blocking, reporting each datagram's arriving interface; and the sockets its replies leave from.
#pragma once

#include <string>
#include <vector>

#include "platform.h"

struct DeviceSocket {
  SOCKET sock = INVALID_SOCKET;
  std::vector<in_addr> interfaces;  // the addresses it joined on
  // Reply i leaves from senders[i % size]: `sock` first, then sockets on ports the system chose, so
  // that a burst comes from as many source ports as there are senders, as from that many devices.
  std::vector<SOCKET> senders;
};

// False with `error` set (the reason, for the user) when it cannot bind, join or open `senders` sending
// sockets in all; nothing is left open then.
bool open_device_socket(DeviceSocket& device, int senders, std::string& error);
void close_device_socket(DeviceSocket& device);

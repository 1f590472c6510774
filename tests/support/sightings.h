// Sightings made by hand, as the receive path would give them, for feeding tables and models without a
// network.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include "vantrel/discovery_session.h"
#include "vantrel/protocol.h"
#include "vantrel/receiver.h"

namespace testbed {

// A reply of `model` and `serial` from `host` (IPv4 text), with no boot state.
inline Sighting sighting(const std::string& host, const std::string& serial, const std::string& model = "VX") {
  Sighting s;
  s.host = host;
  s.device = {model, serial, std::nullopt};
  s.line = protocol::device_line(host, s.device);
  s.bytes = 1;
  s.text = "\x01";
  unsigned a = 0, b = 0, c = 0, d = 0;
  std::sscanf(host.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
  s.address = (a << 24) | (b << 16) | (c << 8) | d;
  return s;
}

// A sighting whose device line is `line` itself: for lines no reply could give.
inline Sighting sighting_of_line(const std::string& line) {
  Sighting s;
  s.line = line;
  s.bytes = 1;
  s.text = "\x01";
  return s;
}

// News carrying `replies` only, as one take from the session.
inline SessionNews news_of(SightingBatch replies) {
  SessionNews news;
  news.replies = std::move(replies);
  return news;
}

}  // namespace testbed

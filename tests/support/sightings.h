// Sightings made by hand, as the receive path would give them, for feeding tables and models without a
// network.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "vantrel/device_view.h"
#include "vantrel/discovery_session.h"
#include "vantrel/protocol.h"
#include "vantrel/receiver.h"

namespace testbed {

// A reply of `model` and `serial` from `host` (IPv4 text), with no boot state.
inline Sighting sighting(const std::string& host, const std::string& serial,
                         const std::string& model = "VX") {
  Sighting s;
  s.line = protocol::DeviceLine(host, {model, serial, std::nullopt});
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
  s.line = protocol::DeviceLine(line);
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

// Three devices whose order differs with the sort key, and their lines.
inline const std::string kBetaLine = "10.0.0.10, Model: Beta, Serial Number: S-2";
inline const std::string kAlphaLine = "10.0.0.9, Model: alpha, Serial Number: S-10";
inline const std::string kGammaLine = "10.0.0.100, Model: Gamma, Serial Number: X-1";
inline SightingBatch three_devices() {
  return {sighting("10.0.0.10", "S-2", "Beta"), sighting("10.0.0.9", "S-10", "alpha"),
          sighting("10.0.0.100", "X-1", "Gamma")};
}

// The order each sort key shows the three devices in.
struct SortCase {
  SortKey key;
  std::vector<std::string> lines;
};
inline std::vector<SortCase> three_devices_sorted() {
  return {{SortKey::address, {kAlphaLine, kBetaLine, kGammaLine}},  // 10.0.0.9 before 10.0.0.10
          {SortKey::model, {kAlphaLine, kBetaLine, kGammaLine}},    // case ignored
          {SortKey::serial_number, {kAlphaLine, kBetaLine, kGammaLine}},
          {SortKey::arrival, {kBetaLine, kAlphaLine, kGammaLine}}};
}

}  // namespace testbed

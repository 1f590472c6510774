// Command-line options of vantrel-device-sim, in one place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

enum class ReplyTo { source, group };

// The largest UDP payload IPv4 carries: a reply (marker included) must fit in one datagram.
inline constexpr std::size_t kMaxDatagram = 65507;

// Sending sockets one simulator may open (--senders): each is a descriptor.
inline constexpr long kMostSenders = 1024;

struct SimOptions {
  std::string model = "VX-100";
  std::string serial = "SIM0001";
  std::optional<bool> boot_state = true;  // none: the reply has no "boot_state"
  long count = 1;                         // devices this process answers as
  ReplyTo reply_to = ReplyTo::source;
  int delay_ms = 0;
  int jitter_ms = 0;
  long at_once = 1;    // with spacing_ms: the replies of an answer that leave together first
  int spacing_ms = 0;  // 0: every reply at once; else each one after the first at_once this long after
                       // the one before
  int senders = 1;     // reply i leaves from sending socket i % senders; the first is the probe's socket
  std::size_t reply_bytes = 0;         // 0: as long as the JSON is; else every reply is padded to this size
  std::optional<std::string> payload;  // bytes sent instead of the built JSON
  bool marker = true;
  int announce_every_ms = 0;   // 0: only when probed
  long exit_after_probes = 0;  // 0: never
  long come_and_go = 0;        // 0: every device answers every probe; else see answers_probe
  bool come_back_new = false;  // with come_and_go: each device comes back under a new serial number
  bool verbose = false;
  bool help = false;
};

// False with `error` set when the arguments are not usable.
bool parse_sim_options(int argc, char** argv, SimOptions& options, std::string& error);

const char* sim_usage();

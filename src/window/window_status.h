// What the window's status line says: the count, the last probe, and the problems, most serious first.
// The state is plain data and its text a pure function of it; the window model keeps the one instance
// and a front end only shows the text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "vantrel/failure.h"
#include "vantrel/firewall_advice.h"
#include "vantrel/memory_budget.h"
#include "vantrel/plan_tally.h"
#include "vantrel/probe_walk.h"
#include "vantrel/receiver.h"
#include "vantrel/unblocked_output.h"
#include "vantrel/watch.h"

// Replies that reached the tool, or should have, but are not listed.
struct Losses {
  ReceiveCounts received;       // oversized, ring full, dropped by the system
  std::uint64_t list_full = 0;  // new devices with the list at its cap
  std::uint64_t behind = 0;     // replies dropped while the window could not keep up
};

// Devices listed that were heard through one far host.
struct HostDevices {
  std::string host;  // as the user named it
  std::size_t devices = 0;
  bool operator==(const HostDevices&) const = default;
};

struct WindowStatus {
  std::size_t devices = 0;
  std::vector<HostDevices> via;              // those of the devices heard through far hosts, by host
  std::size_t flagged = 0;                   // devices with a problem
  std::optional<std::size_t> shown;          // devices a find lets through, while one is open
  std::optional<WatchCounts> watch;          // while the window keeps watching
  std::optional<InventoryCounts> inventory;  // while an inventory is open
  std::optional<Failure> start_failure;      // discovery could not start at all
  std::optional<Failure> stop_failure;  // receiving failed for good: nothing more is listed until Refresh
  std::optional<ProbeWalk> last_walk;
  std::string port_warning;  // another program on the port; empty if none
  // What the far hosts' links say, each naming its host: a link down (and when it is tried again), or
  // what the far run passed on.
  std::vector<std::string> far_problems;
  bool silent = false;  // nobody answered in time after a probe
  // What the firewall look found, once it is done: the silent item's advice names the firewall by it.
  std::optional<FirewallFindings> firewall;
  Losses losses;
  int receive_buffer = -1;         // bytes the socket got; -1 unknown
  int largest_receive_buffer = 0;  // what the system would grant (Linux: rmem_max); 0 when it names none
  std::size_t budget_bytes = MemoryBudget::kDefaultBytes;  // what the list and the replies waiting may take
  diag::DroppedLines dropped_lines;  // diagnostic lines that a stream nobody reads did not take
};

struct StatusText {
  std::string line;     // one line: the count, the probe, the problems
  std::string details;  // the same in full, one item per line: the tooltip
  // While no device is listed: the problems alone, in full, one paragraph each, for the empty list's area
  // to say why it is empty. Empty when there is nothing to explain, or once a device is listed (a find that
  // shows none of them explains itself in the count).
  std::string empty_list;
};

StatusText status_text(const WindowStatus& status);

// "1 device", "2,000 devices", "No devices yet"; "12 of 2,000 devices" while a find shows only some.
std::string device_count_words(std::size_t devices, std::optional<std::size_t> shown = std::nullopt);

// " (3 via gw, 1 via nas)" after the device count; empty when no device came through a far host.
std::string via_count_words(const std::vector<HostDevices>& via);

// 12345 → "12,345".
std::string with_thousands(std::uint64_t value);

// How long after a probe the window waits for a first answer before it says that nobody answered.
inline constexpr int kSilenceHintMs = 3000;

// The via row: 10,000 devices on a link this computer has no leg in, listed through an SSH host (the
// bench's own sshd in the bed) against the same devices heard on a local link (vantrel-discover run on
// that host itself), stock receive buffers on both sides.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "figures.h"
#include "netbed.h"
#include "ssh_host.h"

namespace {

using namespace std::chrono_literals;

// This is both the simulator's device count and the line count at which run_discover stops the
// program.
constexpr long kDevices = 10000;

struct Timed {
  long listed = 0;
  // This is the timestamp of the last line cli_line accepts, in ms from the program's start.
  double last_ms = 0;  // from start to the last device listed
};

// The program gets up to 90 s. It is sent SIGTERM as soon as cli_line accepts kDevices lines, and
// the remaining lines are still collected until its pipes close.
Timed run_discover(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  const auto lines = run_timed(
      argv, 90s,
      [](const std::vector<TimedLine>& so_far) {
        return std::count_if(so_far.begin(), so_far.end(), cli_line) >= kDevices;
      },
      nullptr, env);
  Timed timed;
  // `listed` counts every line cli_line accepts. Lines it rejects do not move last_ms.
  for (const TimedLine& line : lines) {
    if (!cli_line(line)) continue;
    ++timed.listed;
    timed.last_ms = line.ms;
  }
  return timed;
}

}  // namespace

bool via_row(int runs) {
  // Link 0 joins this computer and the host; the devices are on link 1, where only the host has a leg.
  testbed::NetBed bed(2);
  if (!bed.ok()) {
    std::printf("via: the bed could not be built\n");
    return false;
  }
  if (std::system(("ip netns exec " + bed.ns("tool") + " ip link del eth1").c_str()) != 0) {
    std::printf("via: cannot take link 1 from the tool's namespace\n");
    return false;
  }
  // The host gets one address per link. gw[0], on link 0, is where the tool reaches its sshd.
  const std::vector<std::string> gw = bed.add_device("gw", "0,1");
  const std::vector<std::string> dev = bed.add_device("dev", "1");
  if (gw.size() != 2 || dev.empty()) {
    std::printf("via: the host or the devices' namespace could not be made\n");
    return false;
  }
  // The same preload goes into both local and via runs and into the far side's environment, which
  // keeps stock receive buffers on both sides.
  const std::string cap = "LD_PRELOAD=" + testbed::bin("rcvbuf_cap.so");
  testbed::SshHostOptions options;
  options.far_environment = {cap};
  const testbed::SshHost host(bed, "gw", gw[0], options);
  if (!host.ok()) {
    std::printf("via: the SSH host did not start: %s\n", host.error().c_str());
    return false;
  }
  testbed::ChildProcess sim(bed.in("dev", {testbed::bin("vantrel-device-sim"), "--count",
                                           std::to_string(kDevices), "--model", "VX-VIA", "--serial", "V"}));
  if (!sim.wait_for("ready", 10s, true)) {
    std::printf("via: simulator did not start: %s\n", sim.err().c_str());
    return false;
  }
  const std::vector<std::string> discover = {testbed::bin("vantrel-discover"), "--timeout", "10", "--expect",
                                             std::to_string(kDevices)};
  std::vector<std::string> through = bed.in("tool", discover);
  // The --via arguments are appended after the namespace wrapper and discover's own arguments.
  through.insert(through.end(), {"--via", host.destination()});
  std::vector<double> local_ms, via_ms;
  std::vector<long> local_listed, via_listed;
  for (int run = 0; run < runs; ++run) {
    // Each run measures the local case, then the via case, with a 300 ms pause after each.
    const Timed local = run_discover(bed.in("gw", discover), {cap});
    std::this_thread::sleep_for(300ms);
    // The SSH command is passed through the environment as VANTREL_SSH, alongside the buffer cap.
    const Timed far = run_discover(through, {cap, "VANTREL_SSH=" + host.ssh_command()});
    std::this_thread::sleep_for(300ms);
    local_ms.push_back(local.last_ms);
    local_listed.push_back(local.listed);
    via_ms.push_back(far.last_ms);
    via_listed.push_back(far.listed);
  }
  std::printf("via: %ld devices behind an SSH host, stock buffers, %d runs (medians; fewest listed):\n",
              kDevices, runs);
  std::printf("  on a local link (run on the host)   last listed at %8.1f ms, listed %6.0f, fewest %ld\n",
              median(local_ms), median(local_listed), least(local_listed));
  std::printf("  through the host (--via)            last listed at %8.1f ms, listed %6.0f, fewest %ld\n",
              median(via_ms), median(via_listed), least(via_listed));
  // This holds only if the fewest listed in any via run equals kDevices, so every run must list
  // all of them.
  const bool all = least(via_listed) == kDevices;
  // For example, a local median of 800 ms and a via median of 1650 ms gives +850 ms, which is met;
  // 1900 ms would not be.
  const bool soon = median(via_ms) <= median(local_ms) + 1000;
  std::printf("  goal: all %ld in every run: %s; within the local time + 1 s (+%.0f ms): %s\n", kDevices,
              all ? "met" : "NOT met", median(via_ms) - median(local_ms), soon ? "met" : "NOT met");
  std::fflush(stdout);
  // Unlike the early exits, which report a bed that could not be built, this returns false when
  // either goal is not met.
  return all && soon;
}

// CPU under a trickle: devices that answer a few at a time, as they come up on a network, must cost the
// tools next to nothing. The simulator answers each probe 1 s late with 16 replies back to back, then 25 a
// second for 8 s, each device from a socket of its own. Each program's CPU time is read from
// /proc/<pid>/stat (all its threads) over the same 10 s: from 0.1 s before the first reply, past the last.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "figures.h"
#include "netbed.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kAtOnce = 16;
constexpr int kPerSecond = 25;
constexpr int kTrickleSeconds = 8;
constexpr int kDevices = kAtOnce + kPerSecond * kTrickleSeconds;
constexpr auto kAnswerDelay = 1000ms;
constexpr auto kMeasured = 10s;

double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // utime and stime are fields 14 and 15; the name in field 2 may hold blanks, so count after its ')'.
  std::istringstream rest(line.substr(line.rfind(')') + 1));
  std::string field;
  for (int i = 3; i <= 13 && rest >> field; ++i) {
  }
  long user = 0;
  long system = 0;
  rest >> user >> system;
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long count_lines(const std::string& text, bool (*is_listed)(const TimedLine&)) {
  std::istringstream in(text);
  long listed = 0;
  for (std::string line; std::getline(in, line);) listed += is_listed(TimedLine{0, false, line}) ? 1 : 0;
  return listed;
}

std::size_t probes_heard(const testbed::ChildProcess& sim) {
  const std::string err = sim.err();
  std::size_t probes = 0;
  for (std::size_t at = err.find("probe from"); at != std::string::npos;
       at = err.find("probe from", at + 1)) {
    ++probes;
  }
  return probes;
}

struct Program {
  const char* name;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  bool (*is_listed)(const TimedLine&);
};

struct Run {
  double percent = -1;  // of one core over the measured time; negative when the run failed
  double startup_ms = 0;
  long listed = 0;
};

Run run_once(const testbed::NetBed& bed, testbed::ChildProcess& sim, const Program& program) {
  const std::size_t probes_before = probes_heard(sim);
  testbed::ChildProcess tool(bed.in("tool", program.argv), program.env);
  const auto started = Clock::now();
  while (probes_heard(sim) == probes_before && Clock::now() - started < 10s) std::this_thread::sleep_for(2ms);
  Run run;
  if (probes_heard(sim) == probes_before) return run;
  const auto probed = Clock::now();
  std::this_thread::sleep_until(probed + kAnswerDelay - 100ms);
  const double cpu_before = cpu_seconds(tool.pid());
  const auto from = Clock::now();
  std::this_thread::sleep_until(from + kMeasured);
  const double cpu_after = cpu_seconds(tool.pid());
  const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
  tool.signal(SIGTERM);
  tool.wait(10s);
  run.percent = 100 * (cpu_after - cpu_before) / seconds;
  run.startup_ms = 1000 * cpu_before;
  run.listed = count_lines(tool.out(), program.is_listed);
  return run;
}

}  // namespace

bool trickle_row(int runs) {
  testbed::NetBed bed(1);
  if (!bed.ok() || bed.add_device("dev", "0").empty()) {
    std::printf("trickle: cannot build the namespaces\n");
    return false;
  }
  testbed::ChildProcess sim(
      bed.in("dev", {testbed::bin("vantrel-device-sim"), "--count", std::to_string(kDevices), "--model",
                     "VX-TRICKLE", "--serial", "T", "--senders", std::to_string(kDevices), "--delay-ms",
                     std::to_string(kAnswerDelay.count()), "--at-once", std::to_string(kAtOnce),
                     "--spacing-ms", std::to_string(1000 / kPerSecond), "-v"}));
  if (!sim.wait_for("ready", 10s, true)) {
    std::printf("trickle: simulator did not start: %s\n", sim.err().c_str());
    return false;
  }
  // The answer lasts 9 s after the probe: vantrel-discover listens longer and is ended after the measure.
  const std::array<Program, 2> programs = {
      Program{"vantrel-discover", {testbed::bin("vantrel-discover"), "--timeout", "15"}, {}, cli_line},
      Program{"vantrel-discovery (window)", {testbed::bin("vantrel-discovery")}, {kOffscreen}, window_line}};
  std::array<std::vector<double>, 2> percent;
  std::array<std::vector<double>, 2> startup_ms;
  std::array<std::vector<long>, 2> listed;
  int failed = 0;
  for (int run = 0; run < runs; ++run) {
    for (std::size_t k = 0; k < programs.size(); ++k) {
      const std::size_t which = (k + static_cast<std::size_t>(run)) % programs.size();
      const Run got = run_once(bed, sim, programs[which]);
      if (got.percent < 0) {
        ++failed;
        continue;
      }
      percent[which].push_back(got.percent);
      startup_ms[which].push_back(got.startup_ms);
      listed[which].push_back(got.listed);
      std::this_thread::sleep_for(300ms);
    }
  }
  std::printf(
      "CPU under a trickle: %d replies at once, then %d a second for %d s (%d devices, each from a "
      "socket of its own), %d runs; CPU over %lld s, in %% of one core:\n",
      kAtOnce, kPerSecond, kTrickleSeconds, kDevices, runs,
      static_cast<long long>(std::chrono::seconds(kMeasured).count()));
  std::printf("  %-27s %8s %8s %8s %14s %8s\n", "program", "median", "least", "most", "start-up CPU",
              "fewest");
  std::printf("  %-27s %8s %8s %8s %14s %8s\n", "", "", "", "", "(median)", "listed");
  for (std::size_t k = 0; k < programs.size(); ++k) {
    std::printf("  %-27s %7.2f%% %7.2f%% %7.2f%% %11.0f ms %8ld\n", programs[k].name, median(percent[k]),
                least(percent[k]), most(percent[k]), median(startup_ms[k]), least(listed[k]));
  }
  if (failed > 0) std::printf("  %d run(s) never probed within 10 s, left out\n", failed);
  for (std::size_t k = 0; k < programs.size(); ++k) {
    const bool met = !percent[k].empty() && median(percent[k]) <= 2.0;
    std::printf("  goal trickle %s: median CPU <= 2%% of one core: %s\n", programs[k].name,
                met ? "met" : "NOT met");
  }
  std::fflush(stdout);
  return true;
}

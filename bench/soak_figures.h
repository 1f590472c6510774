// What the watch soaks share, the command line's and the window's: the devices coming and going, resident
// memory samples of the watching process, and the figures they print of them against the "flat within
// 10 %" goal.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "figures.h"
#include "netbed.h"

namespace soak {

inline constexpr long kDevices = 5000;
inline constexpr int kProbesInTurn = 6;  // at a probe every 0.5 s: half come and half go every 3 s

// The simulator both soaks watch: kDevices at one address, half answering and half not, swapping every
// kProbesInTurn probes; with `come_back_new`, each comes back under a serial number of its own.
inline std::vector<std::string> simulator_argv(bool come_back_new) {
  std::vector<std::string> argv = {testbed::bin("vantrel-device-sim"),
                                   "--count",
                                   std::to_string(kDevices),
                                   "--model",
                                   "VX-SOAK",
                                   "--serial",
                                   "W",
                                   "--senders",
                                   "256",
                                   "--come-and-go",
                                   std::to_string(kProbesInTurn),
                                   "-v"};
  if (come_back_new) argv.push_back("--come-back-new");
  return argv;
}

inline constexpr auto kSampleEvery = std::chrono::seconds(2);
inline constexpr double kFlatWithin = 0.10;

// VmRSS of process `pid`, in KiB; 0 once it is gone.
inline long rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

struct Sample {
  double seconds = 0;  // since the watch started
  long kib = 0;
};

// The first minute's median, the last minute's and the largest sample, in KiB; the change from first to
// last as a fraction of the first.
struct Memory {
  double first = 0;
  double last = 0;
  long largest = 0;
  double change = 0;
  bool flat() const { return std::fabs(change) <= kFlatWithin; }
};

inline std::vector<long> kib_between(const std::vector<Sample>& samples, double from, double to) {
  std::vector<long> kib;
  for (const Sample& sample : samples) {
    if (sample.seconds >= from && sample.seconds <= to) kib.push_back(sample.kib);
  }
  return kib;
}

inline Memory memory_of(const std::vector<Sample>& samples, double seconds) {
  Memory memory;
  memory.first = median(kib_between(samples, 0, 60));
  memory.last = median(kib_between(samples, seconds - 60, seconds));
  for (const Sample& sample : samples) memory.largest = std::max(memory.largest, sample.kib);
  memory.change = memory.first > 0 ? (memory.last - memory.first) / memory.first : 0;
  return memory;
}

// "  resident memory: ..." and the goal line, each soak's the same.
inline void print_memory(const Memory& memory) {
  std::printf(
      "  resident memory: first minute median %.1f MiB, last minute median %.1f MiB, largest %.1f "
      "MiB, change %+.1f %%\n",
      memory.first / 1024, memory.last / 1024, static_cast<double>(memory.largest) / 1024,
      100 * memory.change);
}

inline void print_goal(const char* row, const Memory& memory) {
  std::printf("  goal %s: stayed flat within %.0f %% (last minute vs first): %s\n", row, 100 * kFlatWithin,
              memory.flat() ? "met" : "NOT met");
}

// The simulator's -v lines for the probes it answered.
inline std::size_t probes_heard(const std::string& err) {
  std::size_t probes = 0;
  for (std::size_t at = err.find("probe from"); at != std::string::npos; at = err.find("probe from", at + 1))
    ++probes;
  return probes;
}

}  // namespace soak

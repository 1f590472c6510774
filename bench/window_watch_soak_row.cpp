// Memory of the window keeping watch for a long time: the Qt window, in-process in a run of its own in
// the bed's tool namespace, with Keep watching on from its start against the command line's soak
// devices (5,000, half coming and half going every 6 probes, the stock receive buffer). The watch probes
// every 0.5 s (VANTREL_WATCH_PERIOD_MS), as the command line's soak does, so that devices come and go
// every 3 s rather than every 30; the run's resident memory (VmRSS) is sampled every 2 s by its parent.
// window-watch-soak-new has each device come back as a new one (--come-back-new).
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "netbed.h"
#include "soak_figures.h"
#include "window_bench_bed.h"

namespace windowbench {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using soak::kDevices;
constexpr const char* kPeriodMs = "500";  // the command line soak's --interval 0.5
using soak::kProbesInTurn;
constexpr const char* kWatching = "watch-soak watching";
constexpr const char* kRunFormat = "watch-soak run: %ld %ld %ld %ld %ld %ld";

// What the run printed at its end: the list's lines then and at most, the probes the simulator
// answered, the most lines shown gone at once and in how many of the looks any were; then the status
// line. A single look at the end misleads: half the devices are gone for two thirds of each turn only.
struct RunEnd {
  long listed = 0;
  long most_listed = 0;
  long probes = 0;
  long most_gone = 0;
  long looks_with_gone = 0;
  long looks = 0;
  std::string status;
};

bool read_run_end(const std::string& out, RunEnd& end) {
  const std::size_t at = out.find("watch-soak run:");
  if (at == std::string::npos ||
      std::sscanf(out.c_str() + at, kRunFormat, &end.listed, &end.most_listed, &end.probes, &end.most_gone,
                  &end.looks_with_gone, &end.looks) != 6)
    return false;
  const std::size_t line = out.find('\n', at);
  end.status = line == std::string::npos ? "" : out.substr(line + 1);
  while (!end.status.empty() && end.status.back() == '\n') end.status.pop_back();
  return true;
}

void print_figures(bool come_back_new, const std::vector<soak::Sample>& samples, double seconds,
                   const RunEnd& end) {
  const soak::Memory memory = soak::memory_of(samples, seconds);
  std::printf(
      "window watch soak (Qt): Keep watching every %s ms, %ld devices, half coming and half going every "
      "%d probes%s, stock receive buffer, %.1f min, %zu samples every %lld s:\n",
      kPeriodMs, kDevices, kProbesInTurn, come_back_new ? ", each return as a new device" : "", seconds / 60,
      samples.size(), static_cast<long long>(std::chrono::seconds(soak::kSampleEvery).count()));
  soak::print_memory(memory);
  std::printf("  %ld lines in the list at the end (%ld at most), %ld probes answered by the simulator\n",
              end.listed, end.most_listed, end.probes);
  std::printf("  lines shown gone: at most %ld; some in %ld of %ld looks (every 100 ms)\n", end.most_gone,
              end.looks_with_gone, end.looks);
  std::printf("  status line at the end: %s\n", end.status.c_str());
  soak::print_goal(come_back_new ? "window-watch-soak-new" : "window-watch-soak", memory);
}

}  // namespace

int window_watch_soak_run(double minutes, bool come_back_new) {
  WindowInBed window(false);
  testbed::ChildProcess sim(window.bed().in("dev", soak::simulator_argv(come_back_new)));
  if (!sim.wait_for("ready", 10s, true)) {
    std::printf("simulator did not start: %s\n", sim.err().c_str());
    return 1;
  }
  window.start();
  window.keep_watching();
  std::printf("%s\n", kWatching);
  std::fflush(stdout);
  // A plain event loop, as the window runs for a user; the list's size and its gone lines looked at
  // every 100 ms.
  std::size_t most_listed = 0;
  std::size_t most_gone = 0;
  std::size_t looks_with_gone = 0;
  std::size_t looks = 0;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    most_listed = std::max(most_listed, window.listed());
    most_gone = std::max(most_gone, window.gone());
    if (window.gone() > 0) ++looks_with_gone;
    ++looks;
  });
  look.start(100);
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(60000 * minutes), &loop, &QEventLoop::quit);
  loop.exec();
  std::printf("watch-soak run: %zu %zu %zu %zu %zu %zu\n%s\n", window.listed(), most_listed,
              soak::probes_heard(sim.err()), most_gone, looks_with_gone, looks, window.status().c_str());
  std::fflush(stdout);
  return 0;
}

void window_watch_soak_row(double minutes, bool come_back_new) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  testbed::ChildProcess run(
      {self, "--window-watch-soak-run", std::to_string(minutes), come_back_new ? "new" : "same"},
      {"LD_PRELOAD=" + testbed::bin("rcvbuf_cap.so"), std::string("VANTREL_WATCH_PERIOD_MS=") + kPeriodMs});
  if (!run.wait_for(kWatching, 60s)) {
    std::printf("window watch soak: the run did not start watching: %s%s\n", run.out().c_str(),
                run.err().c_str());
    return;
  }
  const auto started = Clock::now();
  std::vector<soak::Sample> samples;
  // Until the run's watch ends: not its teardown.
  const auto watch_end = started + std::chrono::duration<double>(60 * minutes);
  for (auto next = started + soak::kSampleEvery; next <= watch_end && run.running();
       next += soak::kSampleEvery) {
    std::this_thread::sleep_until(next);
    const long kib = soak::rss_kib(run.pid());
    if (kib > 0) samples.push_back({std::chrono::duration<double>(Clock::now() - started).count(), kib});
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  run.wait(60s);
  RunEnd end;
  if (samples.empty() || !read_run_end(run.out(), end)) {
    std::printf("window watch soak: the run gave no figures: %s%s\n", run.out().c_str(), run.err().c_str());
    return;
  }
  print_figures(come_back_new, samples, seconds, end);
  std::fflush(stdout);
}

}  // namespace windowbench

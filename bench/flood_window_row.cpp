// The window against a flood: one host answers the probe as 1,000,000 distinct devices as fast as it can
// send, from 256 source ports. What the user gets: the event loop's longest stall while it lasts, the
// resident memory after it against the memory budget, how many were listed, and whether a real device
// that answers from another address afterwards is listed after Refresh, and how soon. Each run is a
// process of its own (its memory alone), three with the stock receive buffer and three with the raised one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "figures.h"
#include "netbed.h"
#include "vantrel/memory_budget.h"
#include "window_bench_bed.h"

namespace windowbench {

namespace {

using namespace std::chrono_literals;

constexpr long kFloodDevices = 1000000;
constexpr qint64 kSettledMs = 2000;    // the list unchanged this long after the last reply was sent
constexpr qint64 kLongestMs = 180000;  // the flood and its listing, at most
constexpr const char* kRealSerial = "REAL-0001";
constexpr int kRuns = 3;  // the flood's pace follows the machine's load: one run says little

struct FloodFigures {
  long listed = 0;
  double stall_ms = 0;
  double sent_s = 0;     // from the probe until the host had sent every reply
  double settled_s = 0;  // from the probe until the list stopped changing
  double before_mib = 0;
  double end_mib = 0;
  double peak_mib = 0;
  double stall_at_s = 0;  // when the longest stall ended, from the probe
  double refresh_ms = 0;  // the Refresh click itself, which empties the list
  double refresh_stall_ms = 0;
  double real_ms = -1;  // from Refresh to the real device listed; negative: never within 10 s
};

bool real_listed(const WindowInBed& window) {
  const DeviceTable& list = window.list();
  for (std::size_t row = 0; row < list.size(); ++row) {
    if (list[row].line().find(kRealSerial) != std::string::npos) return true;
  }
  return false;
}

// Runs the event loop until the flood host has exited after its one answer and the list has not changed
// for kSettledMs.
void run_through_flood(WindowInBed& window, testbed::ChildProcess& flood, qint64 probed, FloodFigures& got) {
  qint64 sent_at = -1;
  qint64 changed_at = window.clock.elapsed();
  std::size_t listed = 0;
  qint64 checked_at = 0;
  while (window.clock.elapsed() - probed < kLongestMs) {
    QApplication::processEvents();
    const qint64 now = window.clock.elapsed();
    if (now - checked_at < 20) continue;
    checked_at = now;
    if (window.listed() != listed) {
      listed = window.listed();
      changed_at = now;
    }
    if (sent_at < 0 && !flood.running()) sent_at = now;
    if (sent_at >= 0 && now - std::max(changed_at, sent_at) >= kSettledMs) break;
  }
  got.sent_s = static_cast<double>((sent_at < 0 ? window.clock.elapsed() : sent_at) - probed) / 1000;
  got.settled_s = static_cast<double>(changed_at - probed) / 1000;
}

void refresh_for_real_device(WindowInBed& window, FloodFigures& got) {
  testbed::ChildProcess real(window.bed().in(
      "real", {testbed::bin("vantrel-device-sim"), "--model", "VX-REAL", "--serial", kRealSerial}));
  if (!real.wait_for("ready", 10s, true)) return;
  StallMeter stalls(window.clock);
  const qint64 refreshed = window.clock.elapsed();
  window.refresh();
  got.refresh_ms = static_cast<double>(window.clock.elapsed() - refreshed);
  while (window.clock.elapsed() - refreshed < 10000) {
    QApplication::processEvents();
    if (real_listed(window)) {
      got.real_ms = static_cast<double>(window.clock.elapsed() - refreshed);
      break;
    }
  }
  got.refresh_stall_ms = stalls.longest_ms();
}

double mib(long kib) {
  return static_cast<double>(kib) / 1024;
}

// The figures a run prints for its parent, on one line, then the status line's words on the next.
constexpr const char* kRunFormat = "flood-window run: %ld %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf";

bool run_in_child(const std::string& buffer, FloodFigures& got, std::string& status) {
  std::vector<std::string> env;
  if (buffer == "stock") env.push_back("LD_PRELOAD=" + testbed::bin("rcvbuf_cap.so"));
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  testbed::ChildProcess child({self, "--flood-window-run"}, env);
  child.wait(std::chrono::milliseconds(kLongestMs) + 60s);
  const std::string out = child.out();
  const std::size_t at = out.find("flood-window run:");
  if (at == std::string::npos ||
      std::sscanf(out.c_str() + at, kRunFormat, &got.listed, &got.stall_ms, &got.sent_s, &got.settled_s,
                  &got.before_mib, &got.end_mib, &got.peak_mib, &got.stall_at_s, &got.refresh_ms,
                  &got.refresh_stall_ms, &got.real_ms) != 11) {
    std::printf("  %s: the run gave no figures: %s%s\n", buffer.c_str(), out.c_str(), child.err().c_str());
    return false;
  }
  const std::size_t line = out.find('\n', at);
  status = line == std::string::npos ? "" : out.substr(line + 1);
  while (!status.empty() && status.back() == '\n') status.pop_back();
  return true;
}

void print_run(const std::string& buffer, const FloodFigures& got, double budget_mib) {
  std::printf(
      "  %-6s buffer: %ld listed; all sent %.1f s after the probe, list settled at %.1f s; longest "
      "event-loop stall %.0f ms (ended at %.1f s); resident %.1f MiB at the end (%.1f before the flood, "
      "peak %.1f) against the memory budget of %.0f MiB: %s; ",
      buffer.c_str(), got.listed, got.sent_s, got.settled_s, got.stall_ms, got.stall_at_s, got.end_mib,
      got.before_mib, got.peak_mib, budget_mib, got.end_mib <= budget_mib ? "within" : "OVER");
  if (got.real_ms >= 0) {
    std::printf("real device listed %.0f ms after Refresh", got.real_ms);
  } else {
    std::printf("real device NOT listed within 10 s of Refresh");
  }
  std::printf(" (the click itself %.0f ms, longest stall %.0f ms)\n", got.refresh_ms, got.refresh_stall_ms);
}

template <typename Figure>
std::vector<Figure> each(const std::vector<FloodFigures>& runs, Figure FloodFigures::*figure) {
  std::vector<Figure> values;
  for (const FloodFigures& run : runs) values.push_back(run.*figure);
  return values;
}

void print_summary(const std::string& buffer, const std::vector<FloodFigures>& runs, double budget_mib) {
  const std::vector<double> real = each(runs, &FloodFigures::real_ms);
  const long never = std::count_if(real.begin(), real.end(), [](double ms) { return ms < 0; });
  std::printf(
      "  %-6s buffer, median (worst) of %zu: listed %.0f (%ld); longest stall %.0f ms (%.0f); resident at "
      "the end %.1f MiB (%.1f), budget %.0f MiB; real device after Refresh %.0f ms (%.0f)%s\n",
      buffer.c_str(), runs.size(), median(each(runs, &FloodFigures::listed)),
      least(each(runs, &FloodFigures::listed)), median(each(runs, &FloodFigures::stall_ms)),
      most(each(runs, &FloodFigures::stall_ms)), median(each(runs, &FloodFigures::end_mib)),
      most(each(runs, &FloodFigures::end_mib)), budget_mib, median(real), most(real),
      never > 0 ? (", " + std::to_string(never) + " run(s) never listed it").c_str() : "");
}

}  // namespace

int flood_window_run() {
  WindowInBed window(false, {"real"});
  testbed::ChildProcess flood(window.bed().in(
      "dev", {testbed::bin("vantrel-device-sim"), "--count", std::to_string(kFloodDevices), "--senders",
              "256", "--model", "VX-FLOOD", "--serial", "F", "--exit-after-probes", "1"}));
  if (!flood.wait_for("ready", 60s, true)) {
    std::printf("flood simulator did not start: %s\n", flood.err().c_str());
    return 1;
  }
  FloodFigures got;
  got.before_mib = mib(rss_kib());
  StallMeter stalls(window.clock);
  const qint64 probed = window.clock.elapsed();
  window.start();
  run_through_flood(window, flood, probed, got);
  got.stall_ms = stalls.longest_ms();
  got.stall_at_s = static_cast<double>(stalls.longest_ended_at() - probed) / 1000;
  got.listed = static_cast<long>(window.listed());
  window.repaint();
  got.end_mib = mib(rss_kib());
  got.peak_mib = mib(peak_rss_kib());
  const std::string status = window.status();
  refresh_for_real_device(window, got);
  std::printf("flood-window run: %ld %.0f %.2f %.2f %.1f %.1f %.1f %.2f %.0f %.0f %.0f\n%s\n", got.listed,
              got.stall_ms, got.sent_s, got.settled_s, got.before_mib, got.end_mib, got.peak_mib,
              got.stall_at_s, got.refresh_ms, got.refresh_stall_ms, got.real_ms, status.c_str());
  return 0;
}

void flood_window_rows() {
  const double budget_mib = static_cast<double>(MemoryBudget::kDefaultBytes) / (1 << 20);
  std::printf(
      "flood to the window (Qt): one host answers the probe as %ld devices from 256 ports at full speed, "
      "then a real device from another address answers after Refresh; %d runs per buffer:\n",
      kFloodDevices, kRuns);
  for (const std::string buffer : {"stock", "raised"}) {
    std::vector<FloodFigures> runs;
    std::string status;
    for (int run = 0; run < kRuns; ++run) {
      FloodFigures got;
      if (!run_in_child(buffer, got, status)) continue;
      print_run(buffer, got, budget_mib);
      runs.push_back(got);
    }
    if (runs.empty()) continue;
    print_summary(buffer, runs, budget_mib);
    std::printf("    last run's status line: %s\n", status.c_str());
  }
  std::fflush(stdout);
}

}  // namespace windowbench

// The reply benchmark: how the tools take the devices' replies, beside a plain program that does the least.
// Each row builds network namespaces of its own.
//
//   burst_bench [--runs R] [--minutes M] [--only ROW]... [N ...]
//
// Rows (--only, repeatable; all by default), with their default runs and how long they take here:
//   first-answer   start to the first device line, one device: the plain C program (first_answer.c) and
//                  both tools, each started by the harness itself (21 runs, ~15 s; first_answer_row.cpp)
//   trickle        CPU of both tools while 216 devices answer over 9 s (5 runs, ~2 min; trickle_row.cpp)
//   burst          N replies from one socket, stock and raised receive buffer (9 runs, ~3 min)
//   burst-senders  N replies from 256 sockets, stock and raised receive buffer (9 runs, ~3 min)
//   big-replies    20,000 replies of 2,048 bytes from 256 sockets, raised buffer (9 runs, ~1 min)
//   watch-soak     resident memory of vantrel-discover --watch over M minutes (default 10) against 5,000
//                  devices, half of them coming and half going every 3 s (one run; watch_soak_row.cpp)
//   watch-soak-new the same with each device coming back as a new one (one run)
//   via            10,000 devices behind an SSH host, through it and on a local link (5 runs, ~1 min;
//                  via_row.cpp)
// All of them: about 30 minutes.
// N: the sizes of both burst rows (default 10000 and 100000). --runs R sets every row's runs but the
// soak's.
//
// Bursts: N simulated devices answer one probe as fast as the simulator can send. Each run takes the same
// burst with a plain receive loop (the machine's reference), vantrel-discover and the window, with a stock
// desktop's receive buffer and with the raised one this machine allows: what users get. From one socket,
// every reply has the same sender; from 256, the system spreads them as it does a real network's many
// devices (a receiver with several SO_REUSEPORT sockets gets them by sender address and port).
//
// Nine runs, not fewer: the simulator shares the machine's cores with the receivers, and from run to run any
// of them loses from none to a fifth of a 100,000 burst at a stock buffer, as the system happens to
// place the threads; five runs moved the medians' ratio by several hundredths between two benchmarks.
//
// A row per case: the median listed and the fewest, the median ratio to the plain loop with the same buffer
// (paired run by run), the median time from the first to the last one listed, and CPU time per reply.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "figures.h"
#include "netbed.h"
#include "timed_lines.h"

namespace {

using namespace std::chrono_literals;

struct Figures {
  long listed = 0;
  double first_to_last_ms = 0;
  double cpu_us_per_reply = 0;
};

enum class Receiver { plain_loop, discover, window };
enum class Buffer { stock, raised };

const char* name(Receiver receiver) {
  switch (receiver) {
    case Receiver::plain_loop:
      return "plain receive loop";
    case Receiver::discover:
      return "vantrel-discover";
    default:
      return "vantrel-discovery (window)";
  }
}

double per_reply(double cpu_seconds, long listed) {
  return listed > 0 ? 1e6 * cpu_seconds / static_cast<double>(listed) : 0.0;
}

// "received N datagrams, last at T ms after the probe, first at F ms, receive buffer B bytes"
std::optional<Figures> plain_loop(const testbed::NetBed& bed, Buffer buffer, long& granted) {
  // It asks for the raised buffer as the tools do; at stock size the same cap as theirs applies.
  std::vector<std::string> argv = {"env"};
  if (buffer == Buffer::stock) argv.push_back("LD_PRELOAD=" + testbed::bin("rcvbuf_cap.so"));
  argv.push_back(testbed::bin("reference_receiver"));
  double cpu = 0;
  const auto lines = run_timed(
      bed.in("tool", argv), 120s, [](const auto&) { return false; }, &cpu);
  for (const TimedLine& line : lines) {
    Figures figures;
    double last = 0;
    double first = 0;
    if (!line.on_stderr && std::sscanf(line.text.c_str(),
                                       "received %ld datagrams, last at %lf ms after the probe, first at %lf "
                                       "ms, receive buffer %ld bytes",
                                       &figures.listed, &last, &first, &granted) == 4) {
      figures.first_to_last_ms = last - first;
      figures.cpu_us_per_reply = per_reply(cpu, figures.listed);
      return figures;
    }
  }
  return std::nullopt;
}

// Counts the lines that `is_listed` accepts until all came or none for 3 s.
Figures measure(const std::vector<std::string>& argv, long expected, bool (*is_listed)(const TimedLine&)) {
  using Clock = std::chrono::steady_clock;
  long seen = 0;
  std::size_t looked_at = 0;  // lines counted so far: each is looked at once, not on every read
  Clock::time_point last_change = Clock::now();
  double cpu = 0;
  const auto lines = run_timed(
      argv, 120s,
      [&](const std::vector<TimedLine>& so_far) {
        const long now_seen =
            seen + static_cast<long>(std::count_if(so_far.begin() + static_cast<std::ptrdiff_t>(looked_at),
                                                   so_far.end(), is_listed));
        looked_at = so_far.size();
        if (now_seen != seen) last_change = Clock::now();
        seen = now_seen;
        return seen >= expected || (seen > 0 && Clock::now() - last_change > 3s);
      },
      &cpu);
  Figures figures;
  double first = -1;
  for (const TimedLine& line : lines) {
    if (!is_listed(line)) continue;
    ++figures.listed;
    if (first < 0) first = line.ms;
    figures.first_to_last_ms = line.ms - first;
  }
  figures.cpu_us_per_reply = per_reply(cpu, figures.listed);
  return figures;
}

Figures tool(const testbed::NetBed& bed, Receiver receiver, Buffer buffer, long devices) {
  std::vector<std::string> argv = {"env"};
  if (buffer == Buffer::stock) argv.push_back("LD_PRELOAD=" + testbed::bin("rcvbuf_cap.so"));
  if (receiver == Receiver::discover) {
    argv.insert(argv.end(),
                {testbed::bin("vantrel-discover"), "--timeout", "60", "--expect", std::to_string(devices)});
    return measure(bed.in("tool", argv), devices, cli_line);
  }
  argv.insert(argv.end(), {kOffscreen, testbed::bin("vantrel-discovery")});
  return measure(bed.in("tool", argv), devices, window_line);
}

// The tools take turns at coming right after the plain loop: whichever runs second or third in a run
// would otherwise always meet the same state of the machine.
std::array<Receiver, 2> order_of_run(int run) {
  return run % 2 == 0 ? std::array{Receiver::discover, Receiver::window}
                      : std::array{Receiver::window, Receiver::discover};
}

struct Case {
  std::vector<long> listed;
  std::vector<double> ratio;  // to the plain loop of the same run and buffer
  std::vector<double> first_to_last_ms;
  std::vector<double> time_ratio;
  std::vector<double> cpu_us;
};

// One burst row: the simulator's replies, the buffers tried and what its goal asks.
struct Burst {
  std::string title;  // "burst of 10000 replies from one socket"
  long devices = 0;
  std::vector<std::string> sim_args;  // beyond --count
  std::vector<Buffer> buffers;
  // Against the plain loop: at a stock buffer the median ratio to it >= 0.99, at the raised one the
  // median run lists all; and the median time from the first to the last within 1.5 x the plain loop's.
  // Otherwise: every run (the fewest) lists at least 99.9 % of the devices.
  bool against_plain_loop = false;
};

const char* name(Buffer buffer) {
  return buffer == Buffer::stock ? "stock" : "raised";
}

void print_goals(const Burst& burst, std::map<std::pair<Buffer, Receiver>, Case>& cases) {
  for (const Buffer buffer : burst.buffers) {
    for (const Receiver receiver : {Receiver::discover, Receiver::window}) {
      const Case& row = cases[{buffer, receiver}];
      if (!burst.against_plain_loop) {
        const double share = static_cast<double>(least(row.listed)) / static_cast<double>(burst.devices);
        std::printf("  goal N=%ld %s %s: fewest listed >= 99.9%% (%.2f%%): %s\n", burst.devices, name(buffer),
                    name(receiver), 100 * share, share >= 0.999 ? "met" : "NOT met");
        continue;
      }
      const bool whole = buffer == Buffer::stock ? median(row.ratio) >= 0.99
                                                 : median(row.listed) >= static_cast<double>(burst.devices);
      std::printf("  goal N=%ld %s %s: %s %s, time x%.2f %s\n", burst.devices, name(buffer), name(receiver),
                  buffer == Buffer::stock ? "ratio >= 0.99" : "all listed", whole ? "met" : "NOT met",
                  median(row.time_ratio), median(row.time_ratio) <= 1.5 ? "met" : "NOT met");
    }
  }
}

bool run_burst(const Burst& burst, int runs) {
  testbed::NetBed bed(1);
  bed.add_device("dev", "0");
  std::vector<std::string> sim_argv = {testbed::bin("vantrel-device-sim"), "--count",
                                       std::to_string(burst.devices)};
  sim_argv.insert(sim_argv.end(), burst.sim_args.begin(), burst.sim_args.end());
  testbed::ChildProcess sim(bed.in("dev", sim_argv));
  if (!sim.wait_for("ready", 10s, true)) {
    std::printf("%s: simulator did not start: %s\n", burst.title.c_str(), sim.err().c_str());
    return false;
  }
  std::map<std::pair<Buffer, Receiver>, Case> cases;
  std::map<Buffer, long> granted;
  for (int run = 0; run < runs; ++run) {
    for (const Buffer buffer : burst.buffers) {
      const auto reference = plain_loop(bed, buffer, granted[buffer]);
      if (!reference) return false;
      std::map<Receiver, Figures> figures = {{Receiver::plain_loop, *reference}};
      for (const Receiver receiver : order_of_run(run)) {
        std::this_thread::sleep_for(300ms);
        figures[receiver] = tool(bed, receiver, buffer, burst.devices);
      }
      for (const auto& [receiver, got] : figures) {
        Case& row = cases[{buffer, receiver}];
        row.listed.push_back(got.listed);
        row.ratio.push_back(reference->listed > 0
                                ? static_cast<double>(got.listed) / static_cast<double>(reference->listed)
                                : 0);
        row.first_to_last_ms.push_back(got.first_to_last_ms);
        row.time_ratio.push_back(got.first_to_last_ms / std::max(reference->first_to_last_ms, 1.0));
        row.cpu_us.push_back(got.cpu_us_per_reply);
      }
      std::this_thread::sleep_for(300ms);
    }
  }
  std::printf("%s, %d paired runs (medians but fewest):\n", burst.title.c_str(), runs);
  std::printf("  %-7s %-11s %-27s %8s %8s %8s %12s %8s %11s\n", "buffer", "(bytes)", "receiver", "listed",
              "fewest", "ratio", "first-last", "x time", "CPU/reply");
  for (const auto& [key, row] : cases) {
    const auto& [buffer, receiver] = key;
    std::printf("  %-7s %-11ld %-27s %8.0f %8ld %8.4f %9.1f ms %8.2f %8.2f us\n", name(buffer),
                granted[buffer], name(receiver), median(row.listed), least(row.listed), median(row.ratio),
                median(row.first_to_last_ms), median(row.time_ratio), median(row.cpu_us));
  }
  print_goals(burst, cases);
  std::fflush(stdout);
  return true;
}

constexpr int kSenders = 256;

std::vector<Burst> bursts_of(const std::string& row, const std::vector<long>& sizes) {
  const std::vector<std::string> many = {"--senders", std::to_string(kSenders)};
  std::vector<Burst> bursts;
  if (row == "big-replies") {
    std::vector<std::string> args = many;
    args.insert(args.end(), {"--model", "VX-BIG", "--serial", "G", "--reply-bytes", "2048"});
    return {{"burst of 20000 replies of 2048 bytes from " + std::to_string(kSenders) + " sockets",
             20000,
             args,
             {Buffer::raised}}};
  }
  for (const long devices : sizes) {
    if (row == "burst") {
      bursts.push_back({"burst of " + std::to_string(devices) + " replies from one socket",
                        devices,
                        {"--model", "VX-BURST", "--serial", "B"},
                        {Buffer::stock, Buffer::raised},
                        true});
    } else {
      std::vector<std::string> args = many;
      args.insert(args.end(), {"--model", "VX-BURST", "--serial", "B"});
      bursts.push_back(
          {"burst of " + std::to_string(devices) + " replies from " + std::to_string(kSenders) + " sockets",
           devices,
           args,
           {Buffer::stock, Buffer::raised}});
    }
  }
  return bursts;
}

const std::vector<std::pair<std::string, int>> kRows = {
    {"first-answer", 21}, {"trickle", 5},    {"burst", 9},         {"burst-senders", 9},
    {"big-replies", 9},   {"watch-soak", 1}, {"watch-soak-new", 1}, {"via", 5}};

int usage() {
  std::fprintf(stderr, "usage: burst_bench [--runs R] [--minutes M] [--only ROW]... [N ...]\nrows:");
  for (const auto& [row, runs] : kRows) std::fprintf(stderr, " %s", row.c_str());
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 0;         // 0: each row's own
  double minutes = 10;  // the soak's
  std::vector<std::string> only;
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
      if (runs < 1) return usage();
    } else if (arg == "--minutes" && i + 1 < argc) {
      minutes = std::atof(argv[++i]);
      if (!(minutes > 0)) return usage();
    } else if (arg == "--only" && i + 1 < argc) {
      only.push_back(argv[++i]);
      if (std::none_of(kRows.begin(), kRows.end(), [&](const auto& row) { return row.first == only.back(); }))
        return usage();
    } else if (!arg.empty() &&
               std::all_of(arg.begin(), arg.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      sizes.push_back(std::stol(arg));
    } else {
      return usage();
    }
  }
  if (const std::string why = testbed::unavailable_reason(); !why.empty()) {
    std::printf("reply bench skipped: %s\n", why.c_str());
    return 0;
  }
  if (sizes.empty()) sizes = {10000, 100000};
  const auto started = std::chrono::steady_clock::now();
  for (const auto& [row, row_runs] : kRows) {
    if (!only.empty() && std::find(only.begin(), only.end(), row) == only.end()) continue;
    const int r = runs > 0 ? runs : row_runs;
    const auto row_started = std::chrono::steady_clock::now();
    if (row == "first-answer") {
      first_answer_row(r);
    } else if (row == "trickle") {
      trickle_row(r);
    } else if (row == "via") {
      via_row(r);
    } else if (row == "watch-soak" || row == "watch-soak-new") {
      watch_soak_row(minutes, row == "watch-soak-new");
    } else {
      for (const Burst& burst : bursts_of(row, sizes)) run_burst(burst, r);
    }
    std::printf("  (%s took %.0f s)\n", row.c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - row_started).count());
  }
  std::printf("reply bench took %.0f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  return 0;
}

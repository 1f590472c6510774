// First answer: how long after it is started each program shows the one device on the network. The
// harness enters the tool's namespace itself and starts every program directly, so that no wrapper
// (ip netns exec, env) adds start-up of its own, while each program's own start-up counts in full: the
// plain C program's (bench/first_answer.c) as much as the tools'.
#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

#include "child_process.h"
#include "figures.h"
#include "netbed.h"

namespace {

using namespace std::chrono_literals;

struct Program {
  const char* name;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  bool (*is_listed)(const TimedLine&);
};

bool c_line(const TimedLine& line) {
  return !line.on_stderr && line.text.rfind("first reply: ", 0) == 0;
}

// Milliseconds from the start to the first line `is_listed` accepts; negative when none came.
double first_listed_ms(const Program& program) {
  const auto lines = run_timed(
      program.argv, 20s,
      [&](const std::vector<TimedLine>& so_far) {
        return std::any_of(so_far.begin(), so_far.end(), program.is_listed);
      },
      nullptr, program.env);
  const auto first = std::find_if(lines.begin(), lines.end(), program.is_listed);
  return first == lines.end() ? -1 : first->ms;
}

}  // namespace

bool first_answer_row(int runs) {
  testbed::NetBed bed(1);
  if (!bed.ok() || bed.add_device("dev", "0").empty()) {
    std::printf("first answer: cannot build the namespaces\n");
    return false;
  }
  testbed::ChildProcess sim(bed.in("dev", {testbed::bin("vantrel-device-sim"), "--serial", "FIRST"}));
  if (!sim.wait_for("ready", 10s, true)) {
    std::printf("first answer: simulator did not start: %s\n", sim.err().c_str());
    return false;
  }
  const std::array<Program, 3> programs = {
      Program{"plain C program", {testbed::bin("first_answer")}, {}, c_line},
      Program{"vantrel-discover", {testbed::bin("vantrel-discover"), "--timeout", "5"}, {}, cli_line},
      Program{"vantrel-discovery (window)", {testbed::bin("vantrel-discovery")}, {kOffscreen}, window_line}};
  std::array<std::vector<double>, 3> ms;
  int missed = 0;
  {
    const testbed::InsideNamespace inside(bed.ns("tool"));
    if (!inside.ok()) {
      std::printf("first answer: cannot enter the tool's namespace\n");
      return false;
    }
    for (int run = 0; run < runs; ++run) {
      // Each program takes each place in a run's order as often as the others.
      for (std::size_t k = 0; k < programs.size(); ++k) {
        const std::size_t which = (k + static_cast<std::size_t>(run)) % programs.size();
        const double took = first_listed_ms(programs[which]);
        if (took >= 0) ms[which].push_back(took);
        if (took < 0) ++missed;
        std::this_thread::sleep_for(200ms);
      }
    }
  }
  std::printf("first answer: start to the first device line, one device answering, %d runs:\n", runs);
  std::printf("  %-27s %10s %10s %10s %8s\n", "program", "median", "fewest", "most", "x C");
  const double reference = median(ms[0]);
  for (std::size_t k = 0; k < programs.size(); ++k) {
    std::printf("  %-27s %7.2f ms %7.2f ms %7.2f ms %8.2f\n", programs[k].name, median(ms[k]), least(ms[k]),
                most(ms[k]), reference > 0 ? median(ms[k]) / reference : 0);
  }
  if (missed > 0) std::printf("  %d run(s) showed no device within 20 s, left out\n", missed);
  for (std::size_t k = 1; k < programs.size(); ++k) {
    const bool met = !ms[k].empty() && median(ms[k]) <= 1.5 * reference;
    std::printf("  goal first answer %s: median <= 1.5 x the plain C program's (%.2f ms): %s\n",
                programs[k].name, 1.5 * reference, met ? "met" : "NOT met");
  }
  std::fflush(stdout);
  return true;
}

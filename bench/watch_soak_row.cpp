// Memory of a long watch: vantrel-discover --watch --interval 0.5 against 5,000 simulated devices of
// which half come and half go every 3 s (each answers 6 probes, then misses 6), for 10 minutes. Its text
// output goes to a pipe this row reads and counts, as a user's pager or script would; its resident memory
// (VmRSS) is sampled every 2 s. It runs with the stock receive buffer, what users get: the row is about
// memory, and losses there only add to the coming and going.
//
// The same 5,000 devices coming back are the same devices, whom a watch may remember. The second row,
// watch-soak-new, has each of them come back as a new device (--come-back-new): 2,500 never seen before
// every 3 s, the network of a long watch where devices are replaced or renamed, which only a watch that
// forgets the devices gone keeps flat.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "figures.h"
#include "netbed.h"
#include "soak_figures.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using soak::kDevices;
constexpr const char* kInterval = "0.5";
using soak::kProbesInTurn;

// The watch as a child whose standard output is a pipe to us; standard error goes to a file, read at
// the end for the losses it reports.
class Watch {
 public:
  explicit Watch(const std::vector<std::string>& argv) {
    int out[2];
    if (::pipe(out) != 0) return;
    err_path_ = "/tmp/watch_soak_err." + std::to_string(::getpid());
    pid_ = ::fork();
    if (pid_ == 0) {
      const int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out[1], 1);
      ::dup2(err, 2);
      std::vector<char*> args;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~Watch() {
    stop();
    if (!err_path_.empty()) ::unlink(err_path_.c_str());
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  pid_t pid() const { return pid_; }
  long lines() const { return lines_; }

  // Reads what came within `wait`, counting lines; false once the output closed.
  bool read_for(std::chrono::milliseconds wait) {
    pollfd fd = {out_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return true;
    char chunk[65536];
    const ssize_t got = ::read(out_, chunk, sizeof chunk);
    if (got <= 0) return false;
    for (ssize_t i = 0; i < got; ++i) lines_ += chunk[i] == '\n' ? 1 : 0;
    return true;
  }

  // Ends the watch as Ctrl-C would and reads its output to the end; its standard error.
  std::string stop() {
    if (pid_ <= 0) return {};
    ::kill(pid_, SIGTERM);
    while (read_for(100ms)) {
    }
    ::close(out_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    std::ifstream err(err_path_);
    std::stringstream text;
    text << err.rdbuf();
    return text.str();
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  long lines_ = 0;
  std::string err_path_;
};

void print_figures(bool come_back_new, const std::vector<soak::Sample>& samples, double seconds, long lines,
                   long first_minute_lines, std::size_t probes, const std::string& err) {
  const soak::Memory memory = soak::memory_of(samples, seconds);
  std::printf(
      "watch soak: vantrel-discover --watch --interval %s, %ld devices, half coming and half going "
      "every %d probes%s, stock receive buffer, %.1f min, %zu samples every %lld s:\n",
      kInterval, kDevices, kProbesInTurn, come_back_new ? ", each return as a new device" : "", seconds / 60,
      samples.size(), static_cast<long long>(std::chrono::seconds(soak::kSampleEvery).count()));
  soak::print_memory(memory);
  std::printf("  %ld device lines listed (%ld in the first minute), %zu probes answered by the simulator\n",
              lines, first_minute_lines, probes);
  std::istringstream lines_of_err(err);
  for (std::string line; std::getline(lines_of_err, line);) {
    if (line.find("lost") != std::string::npos || line.find("full") != std::string::npos)
      std::printf("  vantrel-discover said: %s\n", line.c_str());
  }
  soak::print_goal(come_back_new ? "watch-soak-new" : "watch-soak", memory);
}

}  // namespace

bool watch_soak_row(double minutes, bool come_back_new) {
  testbed::NetBed bed(1);
  if (!bed.ok() || bed.add_device("dev", "0").empty()) {
    std::printf("watch soak: cannot build the namespaces\n");
    return false;
  }
  testbed::ChildProcess sim(bed.in("dev", soak::simulator_argv(come_back_new)));
  if (!sim.wait_for("ready", 10s, true)) {
    std::printf("watch soak: simulator did not start: %s\n", sim.err().c_str());
    return false;
  }
  Watch watch(bed.in("tool", {"env", "LD_PRELOAD=" + testbed::bin("rcvbuf_cap.so"),
                              testbed::bin("vantrel-discover"), "--watch", "--interval", kInterval}));
  const auto started = Clock::now();
  const auto end = started + std::chrono::duration<double>(60 * minutes);
  std::vector<soak::Sample> samples;
  long first_minute_lines = 0;
  auto next_sample = started + soak::kSampleEvery;
  while (Clock::now() < end) {
    if (!watch.read_for(100ms)) break;
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (seconds < 60) first_minute_lines = watch.lines();
    if (Clock::now() < next_sample) continue;
    samples.push_back({seconds, soak::rss_kib(watch.pid())});
    next_sample += soak::kSampleEvery;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const std::string err = watch.stop();
  if (samples.empty()) {
    std::printf("watch soak: vantrel-discover ended early: %s\n", err.c_str());
    return false;
  }
  print_figures(come_back_new, samples, seconds, watch.lines(), first_minute_lines,
                soak::probes_heard(sim.err()), err);
  std::fflush(stdout);
  return true;
}

/*
 * Forks the program with its standard output and standard error on two pipes, and polls both every
 * 50 ms. Each complete line is stamped with the milliseconds since just before the fork.
 * split_lines keeps a partial tail per stream in `pending`, so a line split across reads gets the
 * time of the read that completed it. The loop ends only when both pipes have closed. wait4 then
 * reaps the child and reports the CPU time it used.
 */
#include "timed_lines.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void exec_child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                             int out, int err) {
  ::dup2(out, 1);
  ::dup2(err, 2);
  // putenv keeps pointers into the caller's strings. They stay alive in the child until execvp
  // replaces the image.
  for (const std::string& entry : env) ::putenv(const_cast<char*>(entry.c_str()));
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  // execvp needs a null-terminated array. If exec fails, the child exits with 127, its pipes
  // close, and the parent returns whatever lines it has.
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// Appends the complete lines in `pending` to `lines`, keeping a partial last line for later. One pass and
// one erase: erasing each line from the front moved the rest of the chunk again for every line, CPU
// taken from the program being timed, which shares the machine's cores.
void split_lines(std::string& pending, bool on_stderr, double ms, std::vector<TimedLine>& lines) {
  std::size_t start = 0;
  // For pending "a\nbc\nd", this pushes "a" and "bc" and leaves start at 5. The erase then leaves
  // "d" for the next chunk.
  for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
    lines.push_back({ms, on_stderr, pending.substr(start, end - start)});
    start = end + 1;
  }
  pending.erase(0, start);
}

}  // namespace

std::vector<TimedLine> run_timed(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                                 const std::function<bool(const std::vector<TimedLine>&)>& done,
                                 double* cpu_seconds, const std::vector<std::string>& env) {
  int out[2];
  int err[2];
  std::vector<TimedLine> lines;
  if (::pipe(out) != 0 || ::pipe(err) != 0) return lines;
  const auto started = Clock::now();
  const pid_t pid = ::fork();
  // The parent closes its copies of the write ends next, so that read returns 0 once the child's
  // ends are closed.
  if (pid == 0) exec_child(argv, env, out[1], err[1]);
  ::close(out[1]);
  ::close(err[1]);
  std::string pending[2];
  bool open[2] = {true, true};
  bool signalled = false;
  while (open[0] || open[1]) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    ::poll(fds, 2, 50);
    // One timestamp is taken per poll round, so every line read in that round shares it.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    for (int i = 0; i < 2; ++i) {
      // POLLHUP is included so that a closed pipe is still read. The read then returns 0 and marks
      // that stream closed.
      if (!open[i] || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char chunk[65536];
      const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got <= 0) {
        open[i] = false;
        continue;
      }
      pending[i].append(chunk, static_cast<size_t>(got));
      split_lines(pending[i], i == 1, ms, lines);
    }
    // The program is signalled at most once: SIGKILL if the timeout has passed, otherwise SIGTERM.
    // Reading continues until both pipes close.
    if (!signalled && (done(lines) || Clock::now() - started > timeout)) {
      ::kill(pid, Clock::now() - started > timeout ? SIGKILL : SIGTERM);
      signalled = true;
    }
  }
  ::close(out[0]);
  ::close(err[0]);
  rusage usage{};
  ::wait4(pid, nullptr, 0, &usage);
  if (cpu_seconds != nullptr) {
    const auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    *cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  return lines;
}

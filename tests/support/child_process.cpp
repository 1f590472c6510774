/*
 * Runs a program in a forked child whose standard output and error go to per-instance files under
 * /tmp, which the test then polls. The child makes itself a process group leader, so
 * signal(SIGKILL) and the destructor reach everything it started with one group kill. running()
 * reaps with WNOHANG and keeps the status that wait() decodes. After reaping, signal() and the
 * destructor send nothing more to the pid.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace testbed {
namespace {

std::string temp_path(const char* tag) {
  static std::atomic<int> counter{0};
  // The pid keeps paths apart between test processes and the counter keeps them apart between
  // children of one process, e.g. /tmp/vantrel-test-4242-0.out.
  return "/tmp/vantrel-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "." + tag;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// setpgid(0, 0) makes the child the leader of a group whose id is its pid, which is what
// kill(-pid_) in the parent targets.
[[noreturn]] void exec_child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                             const std::string& out_path, const std::string& err_path, int out_fd) {
  ::setpgid(0, 0);
  // A caller's out_fd replaces the output file, whose path is then never created, so out() reads
  // nothing.
  const int out = out_fd >= 0 ? out_fd : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int nul = ::open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || nul < 0) ::_exit(127);
  ::dup2(nul, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  // putenv keeps pointers to these strings rather than copying them; they live in the child's copy
  // of the caller's vector until execvp replaces the image.
  for (const std::string& entry : env) ::putenv(const_cast<char*>(entry.c_str()));
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  // execvp needs the nullptr terminator; if it returns, it failed, and the child leaves with 127
  // through _exit, skipping the atexit handlers and stdio buffers inherited from the parent.
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           int out_fd)
    : out_path_(temp_path("out")), err_path_(temp_path("err")) {
  pid_ = ::fork();
  // In the parent pid_ is the child's pid, or -1 when fork failed, so started() is false; the
  // child never returns from here.
  if (pid_ == 0) exec_child(argv, env, out_path_, err_path_, out_fd);
}

ChildProcess::~ChildProcess() {
  // The group kill reaches what the child started, while the direct kill covers a child that has
  // not yet reached its setpgid.
  if (pid_ > 0 && !reaped_) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
  ::unlink(out_path_.c_str());
  ::unlink(err_path_.c_str());
}

bool ChildProcess::running() {
  if (pid_ <= 0 || reaped_) return false;
  if (::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // Killed together with its group, then reaped with a blocking waitpid so the child leaves no
      // zombie; the caller still gets -1.
      signal(SIGKILL);
      ::waitpid(pid_, &status_, 0);
      reaped_ = true;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Reached when the child was never started, since running() then returns false without reaping.
  if (!reaped_) return -1;
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  // For example, a child ended by SIGTERM (15) gives 143, the value shells report.
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return -1;
}

void ChildProcess::signal(int sig) {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, sig);
    if (sig == SIGKILL) ::kill(-pid_, SIGKILL);
  }
}

std::string ChildProcess::out() const {
  return slurp(out_path_);
}
std::string ChildProcess::err() const {
  return slurp(err_path_);
}

bool ChildProcess::wait_for(const std::string& needle, std::chrono::milliseconds timeout, bool on_stderr) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if ((on_stderr ? err() : out()).find(needle) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look after the deadline, so a zero timeout still checks once and text written at the
  // last moment counts.
  return (on_stderr ? err() : out()).find(needle) != std::string::npos;
}

}  // namespace testbed

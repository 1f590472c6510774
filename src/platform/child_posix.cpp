#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "child.h"

extern char** environ;

namespace platform {
namespace {

// Each pipe's end that the child keeps, and ours; both closed on exec, the child's made its own by dup2.
struct Pipes {
  RawFile input[2] = {-1, -1};
  RawFile output[2] = {-1, -1};
  RawFile errors[2] = {-1, -1};
  bool open() { return open_pipe(input) && open_pipe(output) && open_pipe(errors); }
  void close_child_ends() {
    close_raw(input[0]);
    close_raw(output[1]);
    close_raw(errors[1]);
  }
  void close_all() {
    close_child_ends();
    close_raw(input[1]);
    close_raw(output[0]);
    close_raw(errors[0]);
  }
};

}  // namespace

bool start_child(const std::vector<std::string>& argv, StartedChild& out, int& error) {
  Pipes pipes;
  if (!pipes.open()) {
    error = errno;
    pipes.close_all();
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipes.input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipes.output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipes.errors[1], STDERR_FILENO);
  // Whatever was opened without close-on-exec stays ours.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The child starts as from a shell. A signal mask and an ignored signal survive exec, and ours are
  // not for it: helper threads block the stop signals, and a broken pipe is told to us by the write's
  // error (SIGPIPE blocked or ignored).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  error = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    pipes.close_all();
    return false;
  }
  pipes.close_child_ends();
  out = {pid, pipes.input[1], pipes.output[0], pipes.errors[0]};
  return true;
}

bool program_not_found(int error) {
  return error == ENOENT;
}

void await_child(ChildHandle child) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) return;
  }
}

int release_child(ChildHandle child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

void end_child(ChildHandle child) {
  ::kill(child, SIGTERM);
}

}  // namespace platform

/*
 * The POSIX side of the raw files: the standard streams are descriptors 0 to 2, writes retry after
 * a signal and poll a full non-blocking descriptor, SIGPIPE is blocked per thread, and pipes are
 * close-on-exec.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "raw_file.h"

namespace platform {

RawFile standard_file(StandardFile which) {
  const int fd =
      which == StandardFile::in ? STDIN_FILENO : (which == StandardFile::out ? STDOUT_FILENO : STDERR_FILENO);
  // F_GETFD fails on a closed descriptor, so a stream started closed comes back as no_raw_file().
  return ::fcntl(fd, F_GETFD) == -1 ? no_raw_file() : fd;
}

RawFile no_raw_file() {
  return -1;
}

RawWrite write_raw(RawFile file, const char* data, std::size_t size) {
  for (;;) {
    const ssize_t written = ::write(file, data, size);
    if (written >= 0) return {static_cast<std::size_t>(written), 0};
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return {0, errno};
    pollfd room{file, POLLOUT, 0};
    // If poll is itself interrupted, the loop simply writes again.
    if (::poll(&room, 1, -1) < 0 && errno != EINTR) return {0, errno};
  }
}

void quiet_broken_pipes_on_this_thread() {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
}

bool open_pipe(RawFile (&ends)[2]) {
  return ::pipe2(ends, O_CLOEXEC) == 0;
}

void close_raw(RawFile file) {
  if (file >= 0) ::close(file);
}

long read_raw(RawFile file, char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(file, data, size);
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
}

}  // namespace platform

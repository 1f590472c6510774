// Preloaded into vantrel-discover by a test: once a receive has taken a datagram, the socket's descriptor
// is made one of /dev/null, so that the next receive on it fails for real, with ENOTSOCK.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int recvmmsg(int fd, mmsghdr* messages, unsigned int count, int flags, timespec* timeout) {
  using Receive = int (*)(int, mmsghdr*, unsigned int, int, timespec*);
  static const auto real = reinterpret_cast<Receive>(::dlsym(RTLD_NEXT, "recvmmsg"));
  const int received = real(fd, messages, count, flags, timeout);
  if (received > 0) {
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::dup2(null, fd);
    ::close(null);
  }
  return received;
}

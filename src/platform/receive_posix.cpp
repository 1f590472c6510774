// Receiving on POSIX (Linux): recvfrom and recvmsg with the arrival interface, recvmmsg for a batch, the
// socket's drop count, and poll.
#include <linux/sock_diag.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "receive.h"

namespace platform {

int receive_datagram(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen) {
  // Carries the address buffer's size in and the sender's real address length back out through
  // `fromlen`.
  socklen_t addrlen = static_cast<socklen_t>(*fromlen);
  // MSG_TRUNC makes Linux report the datagram's real length, so that an oversized one is an error here,
  // as it is on Winsock, instead of a silently cut reply.
  const ssize_t n = ::recvfrom(sock, buf, static_cast<size_t>(len), MSG_TRUNC, from, &addrlen);
  if (n < 0) return SOCKET_ERROR;
  *fromlen = static_cast<int>(addrlen);
  // With MSG_TRUNC, `n` is the whole datagram's length, while only `len` bytes were stored and the
  // rest discarded. For example, with len 512 and a 700-byte datagram, n is 700, so the call fails
  // with EMSGSIZE.
  if (n > len) {
    errno = EMSGSIZE;
    return SOCKET_ERROR;
  }
  return static_cast<int>(n);
}

namespace {

// recvmsg with room for the control messages asked for (IP_PKTINFO); `visit` sees each.
// The result as receive_datagram's.
template <typename Visit>
int receive_with_control(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen, const Visit& visit) {
  // Holds one IP_PKTINFO message plus one 32-bit value's message. A control message that does not
  // fit is dropped by the kernel, not the datagram.
  char control[CMSG_SPACE(sizeof(in_pktinfo)) + CMSG_SPACE(sizeof(std::uint32_t))];
  iovec io{buf, static_cast<size_t>(len)};
  msghdr message{};
  message.msg_name = from;
  message.msg_namelen = static_cast<socklen_t>(*fromlen);
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(sock, &message, MSG_TRUNC);
  if (n < 0) return SOCKET_ERROR;
  *fromlen = static_cast<int>(message.msg_namelen);
  // Each control message is visited before the size check, so an oversized datagram still reports
  // its interface before failing.
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) visit(*c);
  if (n > len) {
    errno = EMSGSIZE;
    return SOCKET_ERROR;
  }
  return static_cast<int>(n);
}

in_pktinfo packet_info(const cmsghdr& c) {
  in_pktinfo info{};
  // Copied out because CMSG_DATA need not be aligned for in_pktinfo.
  std::memcpy(&info, CMSG_DATA(&c), sizeof info);
  return info;
}

bool is_packet_info(const cmsghdr& c) {
  return c.cmsg_level == IPPROTO_IP && c.cmsg_type == IP_PKTINFO;
}

}  // namespace

int receive_datagram_on(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen, in_addr* arrived_on) {
  // Stays INADDR_ANY when no IP_PKTINFO arrives, as on a socket that never asked for it.
  arrived_on->s_addr = htonl(INADDR_ANY);
  return receive_with_control(sock, buf, len, from, fromlen, [arrived_on](const cmsghdr& c) {
    if (is_packet_info(c)) *arrived_on = packet_info(c).ipi_spec_dst;  // our address on that interface
  });
}

int receive_datagram_on_index(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen,
                              unsigned* interface_index) {
  *interface_index = 0;
  return receive_with_control(sock, buf, len, from, fromlen, [interface_index](const cmsghdr& c) {
    if (is_packet_info(c)) *interface_index = static_cast<unsigned>(packet_info(c).ipi_ifindex);
  });
}

int receive_datagrams(SOCKET sock, DatagramSlot* slots, int count) {
  // At most 64 datagrams per call. A caller wanting more calls again.
  constexpr int kMost = 64;
  count = std::min(count, kMost);
  mmsghdr messages[kMost];
  iovec io[kMost];
  char control[kMost][CMSG_SPACE(sizeof(in_pktinfo)) + CMSG_SPACE(sizeof(std::uint32_t))];
  for (int i = 0; i < count; ++i) {
    io[i] = {slots[i].data, static_cast<size_t>(slots[i].capacity)};
    messages[i] = {};
    messages[i].msg_hdr.msg_name = &slots[i].from;
    messages[i].msg_hdr.msg_namelen = sizeof slots[i].from;
    messages[i].msg_hdr.msg_iov = &io[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_control = control[i];
    messages[i].msg_hdr.msg_controllen = sizeof control[i];
  }
  // MSG_TRUNC: each length is the datagram's own, so that one that did not fit shows as longer.
  const int received = ::recvmmsg(sock, messages, static_cast<unsigned>(count), MSG_DONTWAIT | MSG_TRUNC, nullptr);
  // MSG_DONTWAIT makes an empty queue return 0 datagrams rather than an error or a wait.
  if (received < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : SOCKET_ERROR;
  for (int i = 0; i < received; ++i) {
    msghdr& header = messages[i].msg_hdr;
    DatagramSlot& slot = slots[i];
    // msg_len is unsigned; it is clamped so the int size cannot go negative.
    slot.size = static_cast<int>(std::min<unsigned>(messages[i].msg_len, std::numeric_limits<int>::max()));
    // Guarantees that a cut datagram reads as larger than its slot. With capacity 1500, a
    // 2000-byte datagram gives 2000; a truncation flagged with a length of only 1500 gives 1501.
    if ((header.msg_flags & MSG_TRUNC) != 0) slot.size = std::max(slot.size, slot.capacity + 1);
    // A short or non-IPv4 sender address leaves `from` all zero instead of partly filled.
    if (header.msg_namelen < sizeof slot.from || slot.from.sin_family != AF_INET) slot.from = {};
    slot.interface_index = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
      if (is_packet_info(*c)) slot.interface_index = static_cast<unsigned>(packet_info(*c).ipi_ifindex);
    }
  }
  return received;
}

std::uint64_t dropped_datagrams(SOCKET sock) {
  std::uint32_t info[SK_MEMINFO_VARS] = {};
  socklen_t length = sizeof info;
  // Fails soft: 0 when the option is refused or the returned array is too short to hold the drop
  // counter.
  if (::getsockopt(sock, SOL_SOCKET, SO_MEMINFO, info, &length) != 0 ||
      length <= SK_MEMINFO_DROPS * sizeof info[0]) {
    return 0;
  }
  return info[SK_MEMINFO_DROPS];
}

int largest_receive_buffer() {
  // The system's cap on a receive buffer. 0 when it cannot be read or parsed.
  std::FILE* file = std::fopen("/proc/sys/net/core/rmem_max", "r");
  if (file == nullptr) return 0;
  long value = 0;
  if (std::fscanf(file, "%ld", &value) != 1 || value < 0) value = 0;
  std::fclose(file);
  // Values above INT_MAX are clamped rather than wrapped.
  return static_cast<int>(std::min<long>(value, std::numeric_limits<int>::max()));
}

int wait_readable(SOCKET sock, int timeout_ms, SOCKET wake) {
  // No socket: report "readable" so that the caller's receive fails and says why, instead of waiting forever.
  if (sock == INVALID_SOCKET) return 1;
  pollfd fds[2] = {{sock, POLLIN, 0}, {wake, POLLIN, 0}};
  const int ready = ::poll(fds, wake == INVALID_SOCKET ? 1 : 2, timeout_ms);
  // An interrupted poll reads as a timeout (0), so the caller just waits again.
  if (ready < 0) return errno == EINTR ? 0 : -1;
  return ready > 0 ? 1 : 0;
}

int wait_readable(const std::vector<SOCKET>& socks, int timeout_ms, SOCKET wake, std::vector<bool>& ready) {
  constexpr std::size_t kMost = 64;
  // Only the first 64 sockets are polled; `ready` entries past them stay false.
  const std::size_t count = std::min(socks.size(), kMost);
  ready.assign(socks.size(), false);
  pollfd fds[kMost + 1];
  for (std::size_t i = 0; i < count; ++i) fds[i] = {socks[i], POLLIN, 0};
  // The wake socket follows the sockets; when it is INVALID_SOCKET, the count passed to poll
  // leaves it out.
  fds[count] = {wake, POLLIN, 0};
  const int found = ::poll(fds, wake == INVALID_SOCKET ? count : count + 1, timeout_ms);
  if (found < 0) return errno == EINTR ? 0 : -1;
  // Any revents, error or hang-up included, marks a socket ready, so the caller's receive surfaces
  // the condition.
  for (std::size_t i = 0; i < count; ++i) ready[i] = fds[i].revents != 0;
  return found > 0 ? 1 : 0;
}

int wait_writable(SOCKET sock, SOCKET wake) {
  for (;;) {
    pollfd fds[2] = {{sock, POLLOUT, 0}, {wake, POLLIN, 0}};
    // Waits with no timeout.
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -1;
    // The wake is checked first, so it wins when both are set; a wakeup with neither flag set
    // loops.
    if ((fds[1].revents & POLLIN) != 0) return 0;
    if (fds[0].revents != 0) return 1;
  }
}

}  // namespace platform

// POSIX (Linux) implementation of the platform layer.
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform.h"

namespace platform {

namespace {

// What each code means, read both ways; of the codes of one kind, error_code gives the first.
struct KnownError {
  int code;
  ErrorKind kind;
};
constexpr KnownError kKnownErrors[] = {
    {EWOULDBLOCK, ErrorKind::would_block},  // the same as EAGAIN on Linux
    {EAGAIN, ErrorKind::would_block},
    {EINTR, ErrorKind::interrupted},
    {ENOBUFS, ErrorKind::no_buffers},
    {EADDRINUSE, ErrorKind::address_in_use},
    {EACCES, ErrorKind::access_denied},
    {EPERM, ErrorKind::access_denied},
    {ENOMEM, ErrorKind::out_of_resources},
    {EMFILE, ErrorKind::out_of_resources},
    {ENFILE, ErrorKind::out_of_resources},
    {EAFNOSUPPORT, ErrorKind::no_ipv4},
    {EMSGSIZE, ErrorKind::message_too_long},
    {EFAULT, ErrorKind::bad_address},
};

// Receive failures after which the socket is still good (see receive_error_is_fatal).
constexpr int kTransientReceiveErrors[] = {
    EINTR,
    EAGAIN,
    EWOULDBLOCK,
    ENOMEM,
    ENOBUFS,
    // An ICMP error for an earlier send: Linux reports them to connected sockets only, or with IP_RECVERR.
    ECONNREFUSED,
    ECONNRESET,
    EHOSTUNREACH,
    ENETUNREACH,
    EMSGSIZE,
};

}  // namespace

bool receive_error_is_fatal(int error) {
  for (const int transient : kTransientReceiveErrors) {
    if (transient == error) return false;
  }
  return true;
}

ErrorKind error_kind(int error) {
  for (const KnownError& known : kKnownErrors) {
    if (known.code == error) return known.kind;
  }
  return ErrorKind::other;
}

int error_code(ErrorKind kind) {
  for (const KnownError& known : kKnownErrors) {
    if (known.kind == kind) return known.code;
  }
  return 0;
}

std::string error_text(int error) {
  return error != 0 ? std::strerror(error) : "unknown error";
}

bool is_terminal(std::FILE* file) {
  return ::isatty(::fileno(file)) != 0;
}

void report_broken_pipe_as_error() {
  std::signal(SIGPIPE, SIG_IGN);
}

bool write_failed_as_reader_left(int error) {
  return error == EPIPE;
}

void write_bytes_as_given(std::FILE*) {}

int socket_library_start() {
  return 0;
}
void socket_library_stop() {}

namespace {

// Linux caps the memberships of one socket (net.ipv4.igmp_max_memberships, 20 by default). A socket bound
// to the port still receives the group's datagrams for memberships that another socket of the process
// holds (IP_MULTICAST_ALL is on by default), so further joins go to unbound helper sockets.
// Guarded by helpers_mutex: the helpers of each primary socket, closed together with it.
std::mutex helpers_mutex;
std::map<SOCKET, std::vector<SOCKET>> membership_helpers;

int join_on(SOCKET sock, const ip_mreq& request) {
  return ::setsockopt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
}

int join_on_helper(SOCKET primary, const ip_mreq& request) {
  std::lock_guard lock(helpers_mutex);
  std::vector<SOCKET>& helpers = membership_helpers[primary];
  for (const SOCKET helper : helpers) {
    if (join_on(helper, request) == 0) return 0;
    if (errno != ENOBUFS) return SOCKET_ERROR;
  }
  const SOCKET helper = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (helper < 0) return SOCKET_ERROR;
  if (join_on(helper, request) != 0) {
    const int error = errno;
    ::close(helper);
    errno = error;
    return SOCKET_ERROR;
  }
  helpers.push_back(helper);
  return 0;
}

int leave_on(SOCKET sock, const ip_mreqn& request) {
  return ::setsockopt(sock, IPPROTO_IP, IP_DROP_MEMBERSHIP, &request, sizeof request);
}

int leave_on_helpers(SOCKET primary, const ip_mreqn& request) {
  std::lock_guard lock(helpers_mutex);
  const auto found = membership_helpers.find(primary);
  if (found == membership_helpers.end()) return SOCKET_ERROR;
  for (const SOCKET helper : found->second) {
    if (leave_on(helper, request) == 0) return 0;
  }
  return SOCKET_ERROR;
}

void close_helpers(SOCKET primary) {
  std::lock_guard lock(helpers_mutex);
  const auto found = membership_helpers.find(primary);
  if (found == membership_helpers.end()) return;
  for (const SOCKET helper : found->second) ::close(helper);
  membership_helpers.erase(found);
}

}  // namespace

int close_socket(SOCKET sock) {
  if (sock == INVALID_SOCKET) return 0;
  close_helpers(sock);
  return ::close(sock) == 0 ? 0 : SOCKET_ERROR;
}

int add_membership(SOCKET sock, const ip_mreq& request) {
  if (join_on(sock, request) == 0) return 0;
  if (errno != ENOBUFS) return SOCKET_ERROR;
  return join_on_helper(sock, request);
}

int drop_membership(SOCKET sock, const ip_mreq& request, unsigned interface_index) {
  ip_mreqn by_index{};
  by_index.imr_multiaddr = request.imr_multiaddr;
  by_index.imr_address = request.imr_interface;
  by_index.imr_ifindex = static_cast<int>(interface_index);  // wins over the address when set
  if (leave_on(sock, by_index) == 0) return 0;
  const int error = errno;  // the primary's answer is the one worth reporting
  if (leave_on_helpers(sock, by_index) == 0) return 0;
  errno = error;
  return SOCKET_ERROR;
}

int last_socket_error() {
  return errno;
}
unsigned long last_system_error() {
  return static_cast<unsigned long>(errno);
}

int set_non_blocking(SOCKET sock, unsigned long enabled) {
  const int flags = ::fcntl(sock, F_GETFL, 0);
  if (flags < 0) return SOCKET_ERROR;
  const int wanted = enabled != 0 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(sock, F_SETFL, wanted) == 0 ? 0 : SOCKET_ERROR;
}

int send_datagram(SOCKET sock, const char* data, std::size_t size, const sockaddr* to, int tolen) {
  const ssize_t sent = ::sendto(sock, data, size, 0, to, static_cast<socklen_t>(tolen));
  return sent < 0 ? SOCKET_ERROR : static_cast<int>(sent);
}

int receive_datagram(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen) {
  socklen_t addrlen = static_cast<socklen_t>(*fromlen);
  // MSG_TRUNC makes Linux report the datagram's real length, so that an oversized one is an error here,
  // as it is on Winsock, instead of a silently cut reply.
  const ssize_t n = ::recvfrom(sock, buf, static_cast<size_t>(len), MSG_TRUNC, from, &addrlen);
  if (n < 0) return SOCKET_ERROR;
  *fromlen = static_cast<int>(addrlen);
  if (n > len) {
    errno = EMSGSIZE;
    return SOCKET_ERROR;
  }
  return static_cast<int>(n);
}

int ignore_icmp_errors(SOCKET) {
  return 0;  // an unconnected socket without IP_RECVERR reports none
}

int enable_arrival_interface(SOCKET sock) {
  const int on = 1;
  return ::setsockopt(sock, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0 ? 0 : SOCKET_ERROR;
}

namespace {

// recvmsg with room for the control messages asked for (IP_PKTINFO); `visit` sees each.
// The result as receive_datagram's.
template <typename Visit>
int receive_with_control(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen, const Visit& visit) {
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
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) visit(*c);
  if (n > len) {
    errno = EMSGSIZE;
    return SOCKET_ERROR;
  }
  return static_cast<int>(n);
}

in_pktinfo packet_info(const cmsghdr& c) {
  in_pktinfo info{};
  std::memcpy(&info, CMSG_DATA(&c), sizeof info);
  return info;
}

bool is_packet_info(const cmsghdr& c) {
  return c.cmsg_level == IPPROTO_IP && c.cmsg_type == IP_PKTINFO;
}

}  // namespace

int receive_datagram_on(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen, in_addr* arrived_on) {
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
  if (received < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : SOCKET_ERROR;
  for (int i = 0; i < received; ++i) {
    msghdr& header = messages[i].msg_hdr;
    DatagramSlot& slot = slots[i];
    slot.size = static_cast<int>(std::min<unsigned>(messages[i].msg_len, std::numeric_limits<int>::max()));
    if ((header.msg_flags & MSG_TRUNC) != 0) slot.size = std::max(slot.size, slot.capacity + 1);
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
  if (::getsockopt(sock, SOL_SOCKET, SO_MEMINFO, info, &length) != 0 ||
      length <= SK_MEMINFO_DROPS * sizeof info[0]) {
    return 0;
  }
  return info[SK_MEMINFO_DROPS];
}

int largest_receive_buffer() {
  std::FILE* file = std::fopen("/proc/sys/net/core/rmem_max", "r");
  if (file == nullptr) return 0;
  long value = 0;
  if (std::fscanf(file, "%ld", &value) != 1 || value < 0) value = 0;
  std::fclose(file);
  return static_cast<int>(std::min<long>(value, std::numeric_limits<int>::max()));
}

namespace {

// The socket inodes bound to `port` in one of /proc/net/udp and /proc/net/udp6.
void add_bound_inodes(const char* table, unsigned short port, std::set<unsigned long>& inodes) {
  std::FILE* file = std::fopen(table, "r");
  if (file == nullptr) return;
  char line[512];
  bool header = true;  // the first line names the columns
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::exchange(header, false)) continue;
    // "  sl  local_address rem_address   st tx_queue:rx_queue tr:tm->when retrnsmt   uid  timeout inode"
    char local[64] = {};
    unsigned long inode = 0;
    if (std::sscanf(line, "%*s %63s %*s %*s %*s %*s %*s %*s %*s %lu", local, &inode) != 2) continue;
    const char* colon = std::strrchr(local, ':');
    if (colon != nullptr && std::strtoul(colon + 1, nullptr, 16) == port && inode != 0) inodes.insert(inode);
  }
  std::fclose(file);
}

// The socket inodes that the process `pid` ("self" for this one) has open.
std::set<unsigned long> socket_inodes_of(const std::string& pid) {
  std::set<unsigned long> inodes;
  const std::string dir = "/proc/" + pid + "/fd";
  DIR* fds = ::opendir(dir.c_str());
  if (fds == nullptr) return inodes;
  while (const dirent* entry = ::readdir(fds)) {
    char target[64] = {};
    const std::string link = dir + "/" + entry->d_name;
    if (::readlink(link.c_str(), target, sizeof target - 1) <= 0) continue;
    unsigned long inode = 0;
    if (std::sscanf(target, "socket:[%lu]", &inode) == 1) inodes.insert(inode);
  }
  ::closedir(fds);
  return inodes;
}

// The name it was started by (the first word of its command line, without the folder): its short name
// in /proc/<pid>/comm is cut at 15 characters.
std::string program_of(const std::string& pid) {
  std::FILE* file = std::fopen(("/proc/" + pid + "/cmdline").c_str(), "r");
  if (file == nullptr) return {};
  char first[256] = {};
  const std::size_t got = std::fread(first, 1, sizeof first - 1, file);
  std::fclose(file);
  const std::string path(first, strnlen(first, got));
  return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

bool other_udp_port_users(unsigned short port, std::vector<PortUser>& out) {
  out.clear();
  if (::access("/proc/net/udp", R_OK) != 0) return false;
  std::set<unsigned long> bound;
  add_bound_inodes("/proc/net/udp", port, bound);
  add_bound_inodes("/proc/net/udp6", port, bound);
  for (const unsigned long own : socket_inodes_of("self")) bound.erase(own);
  if (bound.empty()) return true;
  // The owners, where this user may look into their descriptors; the others stay unnamed.
  DIR* processes = ::opendir("/proc");
  while (processes != nullptr && !bound.empty()) {
    const dirent* entry = ::readdir(processes);
    if (entry == nullptr) break;
    const std::string pid = entry->d_name;
    unsigned long number = 0;
    const auto [stop, error] = std::from_chars(pid.data(), pid.data() + pid.size(), number);
    if (error != std::errc() || stop != pid.data() + pid.size()) continue;  // not a process's folder
    for (const unsigned long inode : socket_inodes_of(pid)) {
      if (bound.erase(inode) == 0) continue;
      out.push_back({number, program_of(pid)});
    }
  }
  if (processes != nullptr) ::closedir(processes);
  out.insert(out.end(), bound.size(), PortUser{});
  return true;
}

int wait_readable(SOCKET sock, int timeout_ms, SOCKET wake) {
  // No socket: report "readable" so that the caller's receive fails and says why, instead of waiting forever.
  if (sock == INVALID_SOCKET) return 1;
  pollfd fds[2] = {{sock, POLLIN, 0}, {wake, POLLIN, 0}};
  const int ready = ::poll(fds, wake == INVALID_SOCKET ? 1 : 2, timeout_ms);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  return ready > 0 ? 1 : 0;
}

int wait_readable(const std::vector<SOCKET>& socks, int timeout_ms, SOCKET wake, std::vector<bool>& ready) {
  constexpr std::size_t kMost = 64;
  const std::size_t count = std::min(socks.size(), kMost);
  ready.assign(socks.size(), false);
  pollfd fds[kMost + 1];
  for (std::size_t i = 0; i < count; ++i) fds[i] = {socks[i], POLLIN, 0};
  fds[count] = {wake, POLLIN, 0};
  const int found = ::poll(fds, wake == INVALID_SOCKET ? count : count + 1, timeout_ms);
  if (found < 0) return errno == EINTR ? 0 : -1;
  for (std::size_t i = 0; i < count; ++i) ready[i] = fds[i].revents != 0;
  return found > 0 ? 1 : 0;
}

int allow_siblings(SOCKET sock) {
  const int on = 1;
  return ::setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0 ? 0 : SOCKET_ERROR;
}

namespace {

// One sibling socket, bound to `where`; INVALID_SOCKET when any step fails.
SOCKET open_one_beside(const sockaddr_in& where, int receive_buffer) {
  const SOCKET sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  if (sock < 0) return INVALID_SOCKET;
  const int on = 1;
  const int off = 0;
  // IP_MULTICAST_ALL off: only the first socket takes the group's datagrams, once each.
  const bool ready = ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                     ::setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0 &&
                     ::setsockopt(sock, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) == 0 &&
                     ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer) == 0 &&
                     enable_arrival_interface(sock) == 0 &&
                     ::bind(sock, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
  if (ready) return sock;
  ::close(sock);
  return INVALID_SOCKET;
}

}  // namespace

std::vector<SOCKET> open_siblings(SOCKET sock, int count, int receive_buffer) {
  std::vector<SOCKET> opened;
  sockaddr_in where{};
  socklen_t length = sizeof where;
  if (::getsockname(sock, reinterpret_cast<sockaddr*>(&where), &length) != 0 || where.sin_family != AF_INET)
    return opened;
  for (int i = 0; i < count; ++i) {
    const SOCKET beside = open_one_beside(where, receive_buffer);
    if (beside == INVALID_SOCKET) break;
    opened.push_back(beside);
  }
  return opened;
}

void* take_pages(std::size_t bytes) {
  void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void release_pages(void* pages, std::size_t bytes) {
  if (pages != nullptr) ::munmap(pages, bytes);
}

int wait_writable(SOCKET sock, SOCKET wake) {
  for (;;) {
    pollfd fds[2] = {{sock, POLLOUT, 0}, {wake, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -1;
    if ((fds[1].revents & POLLIN) != 0) return 0;
    if (fds[0].revents != 0) return 1;
  }
}

bool open_wake_pair(SOCKET (&pair)[2]) {
  if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) == 0) return true;
  pair[0] = pair[1] = INVALID_SOCKET;
  return false;
}

void close_wake_pair(SOCKET (&pair)[2]) {
  for (SOCKET& end : pair) {
    close_socket(end);
    end = INVALID_SOCKET;
  }
}

void send_wake(SOCKET writer) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t sent = ::send(writer, &byte, 1, MSG_DONTWAIT);
}

void* heap_alloc_zeroed(std::size_t size) {
  return std::calloc(1, size);
}
void heap_free(void* block) {
  std::free(block);
}

std::tm local_time(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  return local;
}

void sleep_ms(unsigned milliseconds) {
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

namespace {

struct InterfaceInfo {
  std::string name;
  unsigned flags = 0;
  std::string first_ipv4;
  std::vector<Ipv4Prefix> addresses;
};

unsigned prefix_length(const sockaddr* netmask) {
  if (netmask == nullptr || netmask->sa_family != AF_INET) return 32;
  const std::uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(netmask)->sin_addr.s_addr);
  return static_cast<unsigned>(__builtin_popcount(mask));
}

bool usable(const InterfaceInfo& info) {
  // Loopback never reaches a device; an interface that is down or cannot multicast cannot join or send.
  return (info.flags & IFF_UP) != 0 && (info.flags & IFF_LOOPBACK) == 0 && (info.flags & IFF_MULTICAST) != 0;
}

}  // namespace

bool list_adapters(std::vector<Adapter>& out) {
  out.clear();
  ifaddrs* head = nullptr;
  if (::getifaddrs(&head) != 0) return false;

  // getifaddrs gives one entry per address (and one per link); gather them per interface, keyed by the
  // kernel's index so that the list comes out in interface order.
  std::map<unsigned, InterfaceInfo> by_index;
  for (const ifaddrs* entry = head; entry != nullptr; entry = entry->ifa_next) {
    const unsigned index = ::if_nametoindex(entry->ifa_name);
    if (index == 0) continue;
    InterfaceInfo& info = by_index[index];
    info.name = entry->ifa_name;
    info.flags = entry->ifa_flags;
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto* sin = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    info.addresses.push_back({ntohl(sin->sin_addr.s_addr), prefix_length(entry->ifa_netmask)});
    if (info.first_ipv4.empty()) {
      char text[INET_ADDRSTRLEN] = {};
      if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr) info.first_ipv4 = text;
    }
  }
  ::freeifaddrs(head);

  for (const auto& [index, info] : by_index) {
    if (!usable(info)) continue;
    out.push_back({info.name, info.first_ipv4.empty() ? std::string(Adapter::kNoIpv4) : info.first_ipv4, index,
                   info.name, info.addresses});
  }
  return true;
}

}  // namespace platform

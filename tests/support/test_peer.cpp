/*
 * Implements the test's UDP peer over a plain IPv4 datagram socket: the constructor makes the
 * socket, in a namespace when one is named, the set-up calls configure it through set_flag and
 * set_option, and receive, send_to and answer_probe move datagrams. The outcome of every system
 * call passes through check, which reports a test failure and keeps the first message in error_,
 * so ok() stays false from the first failure on. receive fills a Datagram from recvmsg: the source
 * comes from the sender's address, and after record_arrival the destination and TTL come from
 * control messages.
 */
#include "test_peer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "inside_namespace.h"

namespace testbed {
namespace {

// Room for any UDP payload over IPv4, so recvmsg does not cut a datagram short.
constexpr std::size_t kLargestDatagram = 65536;

sockaddr_in ipv4(const std::string& address, unsigned short port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!address.empty()) ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  return to;
}

std::string text_of(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

// The arrival details the kernel attached, once IP_PKTINFO and IP_RECVTTL are on.
void read_arrival(msghdr& message, Datagram& datagram) {
  // Only IPPROTO_IP messages carry what record_arrival asked for; without it none arrive, and ttl
  // stays -1 and destination stays empty.
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != IPPROTO_IP) continue;
    if (c->cmsg_type == IP_TTL) std::memcpy(&datagram.ttl, CMSG_DATA(c), sizeof datagram.ttl);
    if (c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      // ipi_addr is the header's destination, so a datagram sent to the group shows the group
      // address, not the interface's own.
      datagram.destination = text_of(info.ipi_addr);
    }
  }
}

// Exactly one zero byte: an empty datagram or two zero bytes is not a probe.
bool is_probe(const Datagram& datagram) {
  return datagram.bytes == std::string(1, '\0');
}

}  // namespace

TestPeer::TestPeer(const std::string& ns) : buffer_(kLargestDatagram) {
  if (ns.empty()) {
    sock_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    check(sock_ >= 0, "socket(AF_INET, SOCK_DGRAM)");
    return;
  }
  // The socket is made while `inside` is in scope, which is what puts it in ns. If entering fails,
  // sock_ stays -1 and nothing more is tried.
  const InsideNamespace inside(ns);
  if (!check(inside.ok(), "setns(" + ns + ")")) return;
  sock_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  check(sock_ >= 0, "socket(AF_INET, SOCK_DGRAM) in " + ns);
}

TestPeer::~TestPeer() {
  if (sock_ >= 0) ::close(sock_);
}

// Setting sock_ to -1 keeps the destructor from closing the descriptor that is now the caller's.
int TestPeer::release() {
  const int sock = sock_;
  sock_ = -1;
  return sock;
}

bool TestPeer::check(bool succeeded, const std::string& what) {
  if (succeeded) return true;
  const std::string failure =
      what + " failed: " + std::generic_category().message(errno) + " (errno " + std::to_string(errno) + ")";
  ADD_FAILURE() << "test peer: " << failure;
  // Every failure is reported to gtest, but error_ keeps only the first, so error() names where
  // things first went wrong.
  if (error_.empty()) error_ = failure;
  return false;
}

bool TestPeer::set_option(int level, int name, const char* label, const void* value, socklen_t size) {
  return check(::setsockopt(sock_, level, name, value, size) == 0, std::string("setsockopt(") + label + ")");
}

bool TestPeer::set_flag(int level, int name, const char* label) {
  const int on = 1;
  return set_option(level, name, label, &on, sizeof on);
}

bool TestPeer::share_port() {
  return set_flag(SOL_SOCKET, SO_REUSEADDR, "SO_REUSEADDR");
}

bool TestPeer::share_port_by_sender() {
  // The && stops at the first failure, so SO_REUSEPORT is not tried once SO_REUSEADDR failed.
  return share_port() && set_flag(SOL_SOCKET, SO_REUSEPORT, "SO_REUSEPORT");
}

bool TestPeer::bind(unsigned short port) {
  const sockaddr_in any = ipv4("", port);
  return check(::bind(sock_, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0,
               "bind(0.0.0.0:" + std::to_string(port) + ")");
}

bool TestPeer::join(const std::string& interface_address) {
  ip_mreq request{};
  ::inet_pton(AF_INET, kGroup, &request.imr_multiaddr);
  if (::inet_pton(AF_INET, interface_address.c_str(), &request.imr_interface) != 1) {
    // inet_pton returns 0 for malformed text without setting errno, so EINVAL is set here for
    // check's message.
    errno = EINVAL;
    return check(false, "inet_pton(" + interface_address + ")");
  }
  const std::string label = "IP_ADD_MEMBERSHIP " + std::string(kGroup) + " on " + interface_address;
  return set_option(IPPROTO_IP, IP_ADD_MEMBERSHIP, label.c_str(), &request, sizeof request);
}

bool TestPeer::receive_buffer(int bytes) {
  // Beyond the system's cap only as root; the capped size is still better than the default.
  if (::setsockopt(sock_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) return true;
  return set_option(SOL_SOCKET, SO_RCVBUF, "SO_RCVBUF", &bytes, sizeof bytes);
}

bool TestPeer::record_arrival() {
  return set_flag(IPPROTO_IP, IP_PKTINFO, "IP_PKTINFO") && set_flag(IPPROTO_IP, IP_RECVTTL, "IP_RECVTTL");
}

std::optional<Datagram> TestPeer::receive(std::chrono::milliseconds timeout) {
  pollfd ready{sock_, POLLIN, 0};
  const int polled = ::poll(&ready, 1, static_cast<int>(timeout.count()));
  // A timeout or an interrupted poll gives nothing without a test failure; any other poll error is
  // reported.
  if (polled == 0 || (polled < 0 && errno == EINTR)) return std::nullopt;
  if (!check(polled > 0, "poll")) return std::nullopt;

  // 256 bytes holds both control messages that IP_PKTINFO and IP_RECVTTL add.
  char control[256];
  sockaddr_in from{};
  iovec io{buffer_.data(), buffer_.size()};
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof from;
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t got = ::recvmsg(sock_, &message, 0);
  if (!check(got >= 0, "recvmsg")) return std::nullopt;

  Datagram datagram;
  // got may be zero: an empty datagram gives empty bytes, not nothing.
  datagram.bytes.assign(buffer_.data(), static_cast<std::size_t>(got));
  datagram.source = text_of(from.sin_addr);
  datagram.source_port = ntohs(from.sin_port);
  read_arrival(message, datagram);
  return datagram;
}

bool TestPeer::send_to(const std::string& address, const std::string& bytes, unsigned short port) {
  const sockaddr_in to = ipv4(address, port);
  const ssize_t sent =
      ::sendto(sock_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  // A short send counts as a failure too.
  return check(sent == static_cast<ssize_t>(bytes.size()),
               "sendto(" + address + ":" + std::to_string(port) + ")");
}

bool TestPeer::answer_probe(const std::string& reply, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  // left is recomputed from one fixed deadline, so datagrams that are not probes shorten the wait
  // instead of restarting it: with a 500 ms timeout and a non-probe at 200 ms, about 300 ms
  // remain. duration_cast truncates, so less than 1 ms left ends the loop.
  for (auto left = timeout; left > left.zero();
       left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())) {
    const std::optional<Datagram> datagram = receive(left);
    if (datagram && is_probe(*datagram)) return send_to(datagram->source, reply, datagram->source_port);
  }
  return false;
}

int hold_port_without_sharing(unsigned short port) {
  TestPeer holder;
  // No share_port comes before bind, so the port is held without SO_REUSEADDR. release takes the
  // descriptor out before holder's destructor runs; if bind failed, the destructor closes the
  // socket and -1 is returned.
  return holder.bind(port) ? holder.release() : -1;
}

void send_datagrams(const std::string& ns, const std::string& address,
                    const std::vector<std::string>& datagrams) {
  TestPeer sender(ns);
  for (const std::string& datagram : datagrams) {
    // ok() catches a namespace or socket failure in the constructor. Sending stops at the first
    // datagram that fails, which check has already reported.
    if (!sender.ok() || !sender.send_to(address, datagram)) return;
  }
}

}  // namespace testbed

// Address conversion: the three print forms, FormatAddress's size rule, resolution failures.
#include "vantrel/resolve.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "diag_capture.h"
#include "platform.h"

namespace {

// Port goes in network byte order. The inet_pton result is not checked, so an unparsable host
// would leave the zeroed address in place.
sockaddr_in ipv4(const char* host, unsigned short port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, host, &sa.sin_addr);
  return sa;
}

// The IPv6 counterpart of ipv4, with the same unchecked inet_pton.
sockaddr_in6 ipv6(const char* host, unsigned short port) {
  sockaddr_in6 sa{};
  sa.sin6_family = AF_INET6;
  sa.sin6_port = htons(port);
  inet_pton(AF_INET6, host, &sa.sin6_addr);
  return sa;
}

// Runs PrintAddress under a capture, expects success with nothing on the error stream, and returns
// what went to the output stream.
template <typename Address>
std::string printed(const Address& sa) {
  DiagCapture capture;
  EXPECT_EQ(PrintAddress(reinterpret_cast<const sockaddr*>(&sa), sizeof sa), 0);
  EXPECT_EQ(capture.err(), "");
  return capture.out();
}

// The forms shown here: IPv4 with a port prints as "[host]:port", IPv6 with a port prints as
// "host:port" without brackets, and port 0 prints the host alone.
TEST(PrintAddress, Forms) {
  EXPECT_EQ(printed(ipv4("224.0.0.120", 5556)), "[224.0.0.120]:5556");
  EXPECT_EQ(printed(ipv4("0.0.0.0", 5556)), "[0.0.0.0]:5556");
  EXPECT_EQ(printed(ipv4("10.1.2.3", 0)), "10.1.2.3");
  EXPECT_EQ(printed(ipv6("fe80::1", 5556)), "fe80::1:5556");
  EXPECT_EQ(printed(ipv6("::1", 0)), "::1");
}

TEST(PrintAddress, FailureGoesToErrorStreamOnly) {
  DiagCapture capture;
  const sockaddr_in sa = ipv4("10.1.2.3", 5556);
  // A length too short for the family makes getnameinfo fail.
  EXPECT_NE(PrintAddress(reinterpret_cast<const sockaddr*>(&sa), 2), 0);
  EXPECT_EQ(capture.out(), "");
  EXPECT_NE(capture.err().find(": getnameinfo failed with error code "), std::string::npos);
}

// The required size counts the port's text even though only the host is written. With 12 host
// bytes, 4 port bytes and a NUL, the exact size is 17. A size of 16 must fail, and 17 must succeed
// and write only the host.
TEST(FormatAddress, SizeRuleCountsServiceText) {
  const sockaddr_in sa = ipv4("192.168.1.20", 5556);
  const auto* address = reinterpret_cast<const sockaddr*>(&sa);
  const int exact = 12 + 4 + 1;  // host, port text, NUL

  char buf[64];
  // Filling with 'Q' first lets the test see any byte written on failure or past the given size.
  std::memset(buf, 'Q', sizeof buf);
  EXPECT_EQ(FormatAddress(address, sizeof sa, buf, exact - 1),
            platform::error_code(platform::ErrorKind::bad_address));
  EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, 'Q')) << "buffer touched on failure";

  EXPECT_EQ(FormatAddress(address, sizeof sa, buf, exact), 0);
  EXPECT_STREQ(buf, "192.168.1.20") << "only the host, never the port";
  // buf[17] is the first byte past the given size, so it must still be 'Q'.
  EXPECT_EQ(buf[exact], 'Q') << "wrote past the size given";
}

TEST(FormatAddress, GetnameinfoFailureLeavesBufferAndSaysSo) {
  DiagCapture capture;
  const sockaddr_in sa = ipv4("192.168.1.20", 5556);
  char buf[64] = "previous";
  // A length of 2 makes getnameinfo fail; the old buffer text must survive and the failure must
  // appear on the error stream.
  EXPECT_NE(FormatAddress(reinterpret_cast<const sockaddr*>(&sa), 2, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "previous");
  EXPECT_NE(capture.err().find(": getnameinfo failed: "), std::string::npos);
}

TEST(ResolveAddress, NumericAddressResolves) {
  addrinfo* list = ResolveAddress("224.0.0.120", "5556", AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(list, nullptr);
  const auto* sa = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
  EXPECT_EQ(ntohs(sa->sin_port), 5556);
  EXPECT_EQ(sa->sin_addr.s_addr, ipv4("224.0.0.120", 0).sin_addr.s_addr);
  freeaddrinfo(list);
}

TEST(ResolveAddress, FailurePrintsResolverCodeAndReturnsNull) {
  DiagCapture capture;
  EXPECT_EQ(ResolveAddress("300.1.2.3.4", "5556", AF_INET, SOCK_DGRAM, IPPROTO_UDP), nullptr);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  addrinfo* unused = nullptr;
  // Asking the resolver again with the same hints gets the code this platform gives, so the
  // expected message needs no fixed number.
  const int code = getaddrinfo("300.1.2.3.4", "5556", &hints, &unused);
  EXPECT_EQ(capture.out(), "Invalid address 300.1.2.3.4, getaddrinfo failed: " + std::to_string(code) + "\n");
}

}  // namespace

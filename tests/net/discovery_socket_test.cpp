// The discovery socket, opened for real in a namespace of its own: its lines, and the options it carries.
#include "vantrel/discovery_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include "bed_test.h"
#include "diag_capture.h"
#include "netbed.h"
#include "test_peer.h"

namespace {

// Reads one integer socket option; if getsockopt fails, the -1 it starts with comes back, which no
// expected value here equals.
int option(SOCKET sock, int level, int name) {
  int value = -1;
  socklen_t length = sizeof value;
  getsockopt(sock, level, name, &value, &length);
  return value;
}

// Counts entries in /proc/self/fd, which include "." and ".." and the directory's own descriptor;
// those are the same on every call, so only a before-and-after difference means anything.
int open_descriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dir != nullptr && readdir(dir) != nullptr) ++count;
  if (dir != nullptr) closedir(dir);
  return count;
}

class Endpoint : public testbed::BedTest {
 protected:
  void SetUp() override { set_up_bed(1, "tool"); }
  void TearDown() override { tear_down_bed(); }
};

TEST_F(Endpoint, OpensWithSixLinesInOrderAndTheOptionsSet) {
  DiagCapture capture;
  const SOCKET sock = initialize_socket("5556");
  ASSERT_NE(sock, INVALID_SOCKET);

  // The lines must come in exactly this order, each ending in a newline; the handle is printed in
  // decimal after "0x".
  EXPECT_EQ(capture.out(), "socket handle = 0x" + std::to_string(sock) +
                               "\n"
                               "Setting multicast reuseaddr to: 1\n"
                               "Setting multicast non blocking to: 1\n"
                               "Binding to [0.0.0.0]:5556\n"
                               "Set multicast ttl to: 8\n"
                               "Setting multicast loopback to: 0\n");
  EXPECT_EQ(capture.err(), "");

  // Each option is read back from the descriptor itself, so the printed lines cannot pass without
  // the settings having been applied.
  EXPECT_EQ(option(sock, SOL_SOCKET, SO_REUSEADDR), 1);
  EXPECT_NE(fcntl(sock, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(option(sock, IPPROTO_IP, IP_MULTICAST_TTL), 8);
  EXPECT_EQ(option(sock, IPPROTO_IP, IP_MULTICAST_LOOP), 0);
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  // getsockname shows the bind used port 5556 on the wildcard address.
  ASSERT_EQ(getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &length), 0);
  EXPECT_EQ(ntohs(bound.sin_port), 5556);
  EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_ANY));
  platform::close_socket(sock);
}

TEST_F(Endpoint, BindFailureReportsClosesTheSocketAndReturnsInvalid) {
  // A socket holding the port without address reuse makes the bind fail.
  testbed::TestPeer holder;
  ASSERT_TRUE(holder.bind(testbed::kPort));

  DiagCapture capture;
  // Counted after the capture is set up, so any descriptors it holds appear in both counts.
  const int before = open_descriptors();
  Failure failure;
  EXPECT_EQ(initialize_socket("5556", &failure), INVALID_SOCKET);
  EXPECT_EQ(open_descriptors(), before) << "the failed socket was left open";
  // The bind's own code, not one that the line printed or the close after it left behind.
  EXPECT_EQ(failure.step, Step::bind);
  EXPECT_EQ(failure.code, EADDRINUSE);

  const std::string out = capture.out();
  EXPECT_NE(out.find("Setting multicast non blocking to: 1\nbind() failed with error code " +
                     std::to_string(EADDRINUSE) + "\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Binding to"), std::string::npos);
}

TEST_F(Endpoint, UnresolvableServiceFailsWithTheResolverLineFirst) {
  DiagCapture capture;
  EXPECT_EQ(initialize_socket("no-such-service-xyz"), INVALID_SOCKET);
  // rfind with position 0 matches only at the start, so each check is a prefix test.
  EXPECT_EQ(capture.out().rfind("Invalid address 0.0.0.0, getaddrinfo failed: ", 0), 0u) << capture.out();
  EXPECT_EQ(capture.err().rfind("Unable to convert bind address: Error ", 0), 0u) << capture.err();
}

}  // namespace

// The core's socket steps on a socket that is none: each fails with the platform's code as its value,
// the same code its diagnostic line prints, on the stream it always printed it on.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "diag_capture.h"
#include "vantrel/discovery_socket.h"
#include "vantrel/interface_walk.h"
#include "vantrel/protocol.h"
#include "vantrel/resolve.h"

namespace {

#ifdef _WIN32
// The code each step must return for INVALID_SOCKET on Windows.
constexpr int kNotASocket = WSAENOTSOCK;
#else
// The code expected on other platforms.
constexpr int kNotASocket = EBADF;
#endif

// Resolves the group address once per test. The capture lives only inside SetUp, so resolver
// output never reaches a test's own capture.
class SocketSteps : public testing::Test {
 protected:
  void SetUp() override {
    DiagCapture quiet;
    group_ = ResolveAddress(protocol::kGroupAddress, protocol::kService, AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(group_, nullptr);
  }
  void TearDown() override {
    // Frees only on success; a failed ASSERT in SetUp leaves group_ null.
    if (group_ != nullptr) freeaddrinfo(group_);
  }

  addrinfo* group_ = nullptr;
};

TEST_F(SocketSteps, AFailedStepCarriesTheCodeItsLinePrints) {
  struct Case {
    const char* name;
    std::function<SocketResult(const addrinfo* group)> step;
    bool on_error_stream;
    std::string line;  // before the code
  };
  // A writable array that the two interface cases capture by reference.
  char interface_address[] = "10.1.2.3";
  const Case cases[] = {
      {"set_reuseaddr", [](const addrinfo*) { return set_reuseaddr(INVALID_SOCKET, 1); }, true,
       "set_reuseaddr: setsockopt() failed with error code "},
      {"set_non_blocking", [](const addrinfo*) { return set_non_blocking(INVALID_SOCKET, 1); }, true,
       "set_non_blocking: ioctlsocket() failed with error code "},
      {"set_multicast_ttl", [](const addrinfo*) { return set_multicast_ttl(INVALID_SOCKET, 8); }, true,
       "set_multicast_ttl: setsockopt() failed with error code "},
      {"set_multicast_loopback", [](const addrinfo*) { return set_multicast_loopback(INVALID_SOCKET, 0); },
       true, "set_multicast_loopback: setsockopt() failed with error code "},
      {"join_interface",
       [&](const addrinfo* group) {
         return join_interface(INVALID_SOCKET, group, interface_address, protocol::kService);
       },
       false, "join_multicast_group: setsockopt failed with error code "},
      {"send_to_interface",
       [&](const addrinfo* group) {
         return send_to_interface(INVALID_SOCKET, group, interface_address, protocol::kService);
       },
       false, "setsockopt() failed with error code "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiagCapture lines;
    // Each step must fail with kNotASocket and print its line prefix, followed by that same number
    // and a newline.
    const SocketResult result = c.step(group_);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, kNotASocket);
    const std::string expected = c.line + std::to_string(result.error) + "\n";
    // The four option steps print on the error stream; the two interface steps print on the output
    // stream. The stream not chosen must stay empty.
    EXPECT_EQ(c.on_error_stream ? lines.err() : lines.out(), expected);
    EXPECT_EQ(c.on_error_stream ? lines.out() : lines.err(), "");
  }
}

TEST_F(SocketSteps, AnUnreadableInterfaceAddressFailsAfterTheResolverAndItsOwnLine) {
  char interface_address[] = "not-an-address";
  // Both interface actions share one signature, so one loop runs each through the same failing
  // input.
  for (const InterfaceAction action : {join_interface, send_to_interface}) {
    DiagCapture lines;
    const SocketResult result = action(INVALID_SOCKET, group_, interface_address, protocol::kService);
    EXPECT_TRUE(result.failed);
    // rfind at position 0 checks a prefix: the resolver's own line comes first on the output
    // stream.
    EXPECT_EQ(lines.out().rfind("Invalid address not-an-address, getaddrinfo failed: ", 0), 0u)
        << lines.out();
    // The step's own line goes to the error stream and names the same code the step returns.
    EXPECT_EQ(lines.err(), "Unable to convert interface address 'not-an-address': Error " +
                               std::to_string(result.error) + "\n");
  }
}

}  // namespace
